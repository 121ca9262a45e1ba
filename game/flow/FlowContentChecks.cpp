// The content rules of the flow's components: where the player is put must have a floor, and the zone
// volumes must load what a checkpoint or the new game needs (or the wait for zones never ends).
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/ContentCheck.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/flow/CheckpointTrigger.h"
#include "game/flow/GameController.h"
#include "game/flow/IntroController.h"
#include "game/flow/OutroSequencer.h"
#include "game/flow/UiText.h"
#include "engine/core/Resources.h"
#include "game/flow/ZoneLoader.h"
#include "game/presentation/CustomLight.h"

namespace bw {

namespace {

// NeedsFloor's failure text spells this reach out as 2 m, so a new value here needs that text
// changed with it.
constexpr float kFloorReach = 2.0f;  // a pose further above its floor would drop the player

// World axis-aligned box around a collider box.
void Aabb(const ContentCheck::Box& b, Vector3& mn, Vector3& mx) {
    // The half size along a world axis is the sum of how far the three turned half edges reach
    // along it. Half extents (2, 1, 1) turned 90 degrees about up give (1, 1, 2); turned 45
    // degrees they reach about 2.12 along x.
    Vector3 e;
    for (int axis = 0; axis < 3; ++axis) {
        Vector3 u = axis == 0 ? Vector3::right() : axis == 1 ? Vector3::up() : Vector3::forward();
        Vector3 w = b.rotation * u * b.halfExtents[axis];
        e = e + Vector3(std::abs(w.x), std::abs(w.y), std::abs(w.z));
    }
    mn = b.center - e;
    mx = b.center + e;
}

bool Overlap(const ContentCheck::Box& a, const ContentCheck::Box& b) {
    Vector3 amn, amx, bmn, bmx;
    Aabb(a, amn, amx);
    Aabb(b, bmn, bmx);
    for (int i = 0; i < 3; ++i)
        if (amx[i] <= bmn[i] || bmx[i] <= amn[i]) return false;
    return true;
}

// A zone volume with its collider boxes, triggers or not. A point is inside when one of the boxes
// holds it, so a volume may be built from several.
struct Volume {
    const ZoneVolume* volume;
    std::vector<ContentCheck::Box> boxes;
    bool Contains(const Vector3& p) const {
        for (const auto& b : boxes)
            if (b.Contains(p)) return true;
        return false;
    }
};

// Gives an entry per component, not per zone: a zone with two volumes appears twice, and the
// callers have to allow for that. The cast relies on the type name asked for.
std::vector<Volume> Volumes(ContentCheck& check) {
    std::vector<Volume> out;
    for (const Component* c : check.AllOfType("ZoneVolume")) {
        auto* v = static_cast<const ZoneVolume*>(c);
        out.push_back({v, check.ColliderBoxes(v->gameObject())});
    }
    return out;
}

// Enabled as authored: the component and every object up to its root.
bool AuthoredOn(const Behaviour& b) {
    if (!b.enabled()) return false;
    // An inactive parent switches the light off although its own object is active, so the walk
    // goes on to the root.
    for (const Transform* t = &b.transform(); t; t = t->parent())
        if (!t->gameObject().activeSelf()) return false;
    return true;
}

// The custom light is one set of shader globals, last writer wins: two lights enabled where the player is
// flicker between each other's values. Zones load together when their volumes overlap.
void CheckCustomLights(const std::vector<Volume>& volumes, ContentCheck& check) {
    std::map<std::string, std::vector<const CustomLight*>> lit;  // content file -> lights on as authored
    for (const Component* c : check.AllOfType("CustomLight")) {
        auto* l = static_cast<const CustomLight*>(c);
        if (AuthoredOn(*l)) lit[check.FileOf(*l)].push_back(l);
    }
    // Returns a reference, so a zone without lights needs a list that outlives the call: the
    // static empty one. The key built here must be spelled the way FileOf names a scene file, or
    // the zone seems to have no lights.
    auto lightsOf = [&](const std::string& zone) -> const std::vector<const CustomLight*>& {
        static const std::vector<const CustomLight*> none;
        auto it = lit.find("scenes/" + zone + ".scene.json");
        return it == lit.end() ? none : it->second;
    };
    // The distinct zone names. Without this step a zone with two volumes would get the same
    // warning twice.
    std::vector<std::string> zones;
    for (const Volume& v : volumes)
        if (std::find(zones.begin(), zones.end(), v.volume->ZoneName()) == zones.end()) zones.push_back(v.volume->ZoneName());
    for (const std::string& z : zones) {
        const auto& l = lightsOf(z);
        // Starts at the second light: the first is the one the warnings name, and three lights
        // give two warnings.
        for (size_t i = 1; i < l.size(); ++i)
            check.Warn(*l[i], "", "a second custom light enabled in zone '" + z + "' beside '" + l[0]->gameObject().name() +
                                      "': only the last to write the light's values shows; enable one and switch the others");
    }
    for (size_t i = 0; i < volumes.size(); ++i)
        for (size_t j = i + 1; j < volumes.size(); ++j) {
            const std::string &a = volumes[i].volume->ZoneName(), &b = volumes[j].volume->ZoneName();
            // Two volumes of one zone are left to the loop above, and a zone without an enabled
            // light has nothing to clash with.
            if (a == b || lightsOf(a).empty() || lightsOf(b).empty()) continue;
            bool together = false;
            for (const auto& x : volumes[i].boxes)
                for (const auto& y : volumes[j].boxes) together = together || Overlap(x, y);
            if (together)
                check.Warn(*lightsOf(b)[0], "", "enabled while '" + lightsOf(a)[0]->gameObject().name() + "' of zone '" + a +
                                                    "' is too, and the two zones load together: only the last to write the "
                                                    "light's values shows; enable one and switch the others");
        }
}

void NeedsFloor(const Component& c, std::string_view field, const Vector3& p, ContentCheck& check, const char* what) {
    if (!check.FloorBelow(p, kFloorReach))
        check.Fail(c, field, std::string(what) + " has no floor within 2 m below it");
}

}  // namespace

void CheckpointTrigger::CheckContent(const CheckpointTrigger& self, ContentCheck& check) {
    const GameObject& go = self.gameObject();
    ContentCheck::Box cast;
    bool found = false;
    for (const auto& b : check.ColliderBoxes(go))
        if (b.isTrigger) {
            // With several trigger boxes the last one is taken as the base of the cast.
            cast = b;
            found = true;
        }
    if (!found) {
        // Ends here because the remaining rules are measured from that box.
        check.Fail(self, "", "a checkpoint needs a trigger BoxCollider: it is both its trigger and the base of its cast");
        return;
    }
    // The object's own position, which is not the centre of the box if the collider is offset.
    const Vector3 centre = go.transform().position();
    NeedsFloor(self, "", centre, check, "the checkpoint (the respawn pose)");
    // The cast at a respawn finds the volumes its box (twice the collider) touches; each must hold the
    // centre, where the player is put, or its zone never loads after a continue.
    cast.halfExtents = cast.halfExtents * 2.0f;
    // Two separate rules: a touched volume must hold the centre, and at least one volume must hold
    // it. With a collider of half extents (1, 1, 1) around the centre the cast reaches 2 to each
    // side, so a volume that begins 1.5 away is touched without holding the centre, and fails.
    bool inside = false;
    for (const Volume& v : Volumes(check)) {
        bool touches = false;
        for (const auto& b : v.boxes) touches = touches || Overlap(cast, b);
        bool holds = v.Contains(centre);
        inside = inside || holds;
        if (touches && !holds)
            check.Fail(self, "", "its cast box touches the zone volume of '" + v.volume->ZoneName() +
                                     "', which does not hold the checkpoint's centre");
    }
    if (!inside) check.Fail(self, "", "the checkpoint lies inside no zone volume");
}

void ZoneVolume::CheckContent(const ZoneVolume& self, ContentCheck& check) {
    // The origin rule applies to the boxes one by one, trigger or not, while a single trigger
    // among them satisfies the other rule.
    auto boxes = check.ColliderBoxes(self.gameObject());
    bool trigger = false;
    for (const auto& b : boxes) {
        trigger = trigger || b.isTrigger;
        if (b.Contains(Vector3::zero()))
            check.Fail(self, "", "the volume covers the origin, where the intro and the outro stand");
    }
    if (!trigger) check.Fail(self, "", "a zone volume needs a trigger collider");
    if (self._zone.empty()) check.Fail(self, "_zone", "names no zone");
}

void GameController::CheckContent(const GameController& self, ContentCheck& check) {
    auto volumes = Volumes(check);
    if (const Transform* start = self.StartNewGameTransform.get()) {
        Vector3 p = start->position();
        NeedsFloor(self, "StartNewGameTransform", p, check, "the new game's pose");
        // One volume of the zone is enough, so the start may lie outside its other volumes.
        bool held = false;
        for (const Volume& v : volumes) held = held || (v.volume->ZoneName() == "TheBeginning" && v.Contains(p));
        if (!held) check.Fail(self, "StartNewGameTransform", "the new game's pose lies outside TheBeginning's zone volume");
    } else {
        check.Fail(self, "StartNewGameTransform", "not set");
    }
    if (const Transform* menu = self.MainMenuTransform.get()) {
        Vector3 p = menu->position();
        // The opposite of the start pose: no volume may hold the menu pose, and there is one
        // failure for each that does.
        NeedsFloor(self, "MainMenuTransform", p, check, "the menu pose");
        for (const Volume& v : volumes)
            if (v.Contains(p))
                check.Fail(self, "MainMenuTransform", "the menu pose lies inside the zone volume of '" + v.volume->ZoneName() + "'");
    } else {
        check.Fail(self, "MainMenuTransform", "not set");
    }
    // This rule compares the zones with each other, so it runs once from the controller's check
    // and not from a single light's.
    CheckCustomLights(volumes, check);
}

// The intro and the outro hold the rig at the world origin.
void IntroController::CheckContent(const IntroController& self, ContentCheck& check) {
    NeedsFloor(self, "", Vector3::zero(), check, "the intro's pose at the origin");
    // A target is required only by an animation that uses it: an intro made of texts alone may
    // leave the video player, its surface and the image unset.
    for (const IntroAnimation& a : self.Animations) {
        if (a.animationType == IntroAnimationType::Video) {
            if (!a.videoClip) check.Fail(self, "Animations", "a video animation without its clip");
            if (!self.VideoPlayer) check.Fail(self, "VideoPlayer", "video animations need a video player");
            if (!self.VideoTargetRenderer) check.Fail(self, "VideoTargetRenderer", "video animations need a surface to show them");
        }
        if (a.animationType == IntroAnimationType::Texts && !self.TextAnimationsTarget)
            check.Fail(self, "TextAnimationsTarget", "text animations need a text target");
        if (a.animationType == IntroAnimationType::Sprites && !self.SpritesAnimationsTarget)
            check.Fail(self, "SpritesAnimationsTarget", "sprite animations need an image target");
        if (a.frameCount() == 0) check.Fail(self, "Animations", "an animation without frames");
        if (!a.additionalText.empty() && !self.AdditionalTextTarget)
            check.Fail(self, "AdditionalTextTarget", "a caption needs a caption target");
        if (!a.additionalText.empty()) UiText::Check(self, "Animations", a.additionalText, check);
        for (const SpriteAnimationFrame& f : a.spriteAnimationFrames)
            if (!f.sprite) check.Fail(self, "Animations", "a sprite frame without its sprite");
    }
}

void OutroSequencer::CheckContent(const OutroSequencer& self, ContentCheck& check) {
    NeedsFloor(self, "", Vector3::zero(), check, "the outro's pose at the origin");
    if (!self.TextObj) check.Fail(self, "TextObj", "not set");
    for (const Animation& a : self.Animations) {
        // An empty text name is allowed, as a page can be made of lines alone; only a name that
        // does not load fails.
        if (!a.textAsset.empty() && !Resources::LoadText(a.textAsset))
            check.Fail(self, "Animations", "the text '" + a.textAsset + "' is missing");
        // The value has to be positive just for a scrolling page; with the other types 0 passes.
        if (a.type == AnimationType::BottomToTop && a.value <= 0)
            check.Fail(self, "Animations", "a scrolling page needs a speed above 0");
        for (const std::string& key : a.lines) UiText::Check(self, "Animations", key, check);
    }
}

}  // namespace bw
