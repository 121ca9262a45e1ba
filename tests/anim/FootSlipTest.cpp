// Walks plant their feet: played at the speed the body travels (its root motion, or the speed the game moves
// it at), the foot on the ground stays where it landed until it lifts. A foot that slides shows the body
// skating, which a player sees at once under the torch.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/anim/AnimationClip.h"
#include "engine/math/Matrix4x4.h"

namespace bw::test {
namespace {

namespace fs = std::filesystem;

std::string ReadContent(const fs::path& rel) {
    std::ifstream f(fs::path(BW_SOURCE_DIR) / "content" / rel);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Rest poses of a figure prefab's bones, by path below the animated object.
std::map<std::string, BonePose> RestPoses(const std::string& prefab) {
    auto j = nlohmann::json::parse(ReadContent(fs::path("prefabs") / "figures" / (prefab + ".prefab.json")));
    std::map<std::string, BonePose> out;
    std::function<void(const nlohmann::json&, const std::string&)> walk = [&](const nlohmann::json& n,
                                                                              const std::string& prefix) {
        for (const auto& c : n.value("children", nlohmann::json::array())) {
            std::string path = prefix.empty() ? c.value("name", "") : prefix + "/" + c.value("name", "");
            BonePose p;
            auto t = c.value("transform", nlohmann::json::object());
            if (t.contains("position")) p.position = {t["position"][0], t["position"][1], t["position"][2]};
            if (t.contains("rotation")) p.rotation = Quaternion::Euler(t["rotation"][0], t["rotation"][1], t["rotation"][2]);
            if (t.contains("scale")) p.scale = {t["scale"][0], t["scale"][1], t["scale"][2]};
            out[path] = p;
            walk(c, path);
        }
    };
    walk(j["object"], "");
    return out;
}

// Where a bone is at clip time t (any number of loops in), on a floor the body walks along: the clip's
// own root travel, whole loops of it, and the speed the game adds for clips that carry none.
Vector3 BoneAt(const AnimationClip& clip, const std::map<std::string, BonePose>& rest, const std::string& bone,
               double t, float addedSpeed) {
    const double loops = std::floor(t / clip.length);
    const float local = float(t - loops * clip.length);
    Matrix4x4 m = Matrix4x4::identity();
    size_t at = 0;
    while (at != std::string::npos) {
        at = bone.find('/', at + 1);
        std::string prefix = bone.substr(0, at);
        BonePose pose = rest.at(prefix);
        for (size_t k = 0; k < clip.tracks.size(); ++k)
            if (clip.tracks[k].path == prefix) clip.Sample(int(k), local, rest.at(prefix), pose);
        m = m * Matrix4x4::TRS(pose.position, pose.rotation, pose.scale);
    }
    Vector3 cycle = clip.RootPosition(clip.length) - clip.RootPosition(0);
    return m.MultiplyPoint3x4(Vector3::zero()) + cycle * float(loops) + Vector3(0, 0, addedSpeed * float(t));
}

struct Walk {
    const char* clip;
    const char* figure;
    std::vector<std::string> feet;
    float addedSpeed;  // m/s the game moves the body while the clip plays, for clips without root motion
};

}  // namespace

// Over two loops of each walk, every stance (the foot within 4 mm of its lowest) keeps the foot within 2 cm
// of where it landed; and each foot does plant, once a stride.
TEST(FootSlip, EveryWalkKeepsItsPlantedFootWithinTwoCentimetresAStep) {
    const std::string legL = "Armature/Hips/UpperLeg.L/LowerLeg.L/Foot.L";
    const std::string legR = "Armature/Hips/UpperLeg.R/LowerLeg.R/Foot.R";
    const Walk walks[] = {
        {"zombie/Walk", "Humanoid", {legL, legR}, 0},
        {"zombie/Shamble", "Humanoid", {legL, legR}, 0},
        // The rat's controller plays its walk at 0.4 m/s (the blend tree's walking speed).
        {"rat/Walk", "Rat",
         {"Armature/Body/LegFL/PawFL", "Armature/Body/LegFR/PawFR", "Armature/Body/LegBL/PawBL",
          "Armature/Body/LegBR/PawBR"},
         0.4f},
    };
    for (const Walk& w : walks) {
        std::vector<std::string> errors;
        auto clip = AnimationClip::FromJson(ReadContent(fs::path("clips") / (std::string(w.clip) + ".json")), w.clip, &errors);
        ASSERT_TRUE(clip) << w.clip;
        ASSERT_TRUE(errors.empty()) << errors.front();
        const auto rest = RestPoses(w.figure);
        const float speed = (clip->RootPosition(clip->length) - clip->RootPosition(0)).magnitude() / clip->length + w.addedSpeed;
        EXPECT_GT(speed, 0.2f) << w.clip << " travels";
        const int n = 800;
        for (const std::string& foot : w.feet) {
            SCOPED_TRACE(std::string(w.clip) + " " + foot);
            ASSERT_TRUE(rest.count(foot));
            std::vector<Vector3> p(n);
            float low = 1e9f;
            for (int i = 0; i < n; ++i) {
                p[size_t(i)] = BoneAt(*clip, rest, foot, 2.0 * clip->length * i / n, w.addedSpeed);
                low = std::min(low, p[size_t(i)].y);
            }
            int stances = 0;
            float worst = 0;
            for (int i = 1; i < n; ++i) {
                if (!(p[size_t(i)].y <= low + 0.004f && p[size_t(i - 1)].y > low + 0.004f)) continue;
                int end = i;
                while (end < n && p[size_t(end)].y <= low + 0.004f) ++end;
                if (end == n) break;  // runs past the window: measured in the other loop
                ++stances;
                for (int k = i; k < end; ++k) {
                    Vector3 d = p[size_t(k)] - p[size_t(i)];
                    worst = std::max(worst, std::sqrt(d.x * d.x + d.z * d.z));
                }
            }
            EXPECT_GE(stances, 1) << "the foot plants";
            EXPECT_LT(worst, 0.02f) << "slides " << worst * 100 << " cm while planted (body at " << speed << " m/s)";
        }
    }
}

}  // namespace bw::test
