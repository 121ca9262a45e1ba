// AnimatorController: the controller file reader and name lookups.
#include "engine/anim/AnimatorController.h"
#include "engine/anim/AssetReader.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/JsonRead.h"

namespace bw {

// Turns controller JSON into a controller whose cross-references are indices, and looks up
// parameters and states by name hash. FromJson guards ParseController, which fills the parameters
// first and then has a Builder read the layers one by one. Within a layer the states come before
// the transitions, because names are resolved to indices as they are read. Clips come from the
// caller's function and share one table across layers. An unusable parameter, state, transition or
// layer is reported and dropped while reading goes on.
int AnimatorHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        // The cast makes bytes above 127 hash the same whether char is signed or not; a negative
        // char would be sign-extended and flip the upper bits of h as well.
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return int(h);
}

// Compares hashes only, so two names with one hash would count as the same parameter. The builder
// looks a name up here before adding it, which keeps the hashes in its list unique.
int AnimatorController::FindParameter(int hash) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].hash == hash) return int(i);
    return -1;
}

// Accepts the hash of either "Attack" or "Base.Attack" and gives the first match in file order. A
// layer out of range gives -1, just like an unknown state.
int AnimatorController::FindState(int layer, int hash) const {
    if (layer < 0 || size_t(layer) >= layers.size()) return -1;
    const auto& states = layers[size_t(layer)].states;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == hash || states[i].fullPathHash == hash) return int(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Controller files (content/animators/<Name>.json):
// { "parameters": [ { "name": "speed", "type": "float", "default": 0 }, { "name": "hit", "type": "trigger" } ],
//   "layers": [ { "name": "Base", "weight": 1, "defaultState": "Movement", "ikPass": true,
//                 "mask": ["Armature/Hips/Spine"],
//     "states": [ { "name": "Attack", "clip": "zombie/Attack1", "speed": 1, "speedParameter": "rate" },
//                 { "name": "Movement", "blendTree": { "type": "2d", "parameters": ["turn", "speed"],
//                     "children": [ { "clip": "zombie/Idle", "position": [0, 0] }, ... ] } },
//                 { "name": "Hit", "blendTree": { "type": "1d", "parameter": "hitDirection",
//                     "children": [ { "clip": "zombie/HitFront", "threshold": 0.25 }, ... ] } } ],
//     "transitions": [ { "from": "Any", "to": "Death", "conditions": [ ["alive", "IfNot"] ], "duration": 0.2 },
//                      { "from": "Attack", "to": "Movement", "exitTime": 0.95, "duration": 0.2 },
//                      { "from": "Movement", "to": "Attack",
//                        "conditions": [ { "parameter": "attack", "mode": "If" } ] } ] } ] }
// ---------------------------------------------------------------------------------------------

namespace {

using nlohmann::json;

using anim_detail::Reader;

bool ParseMode(const std::string& s, ConditionMode& m) {
    static const std::pair<const char*, ConditionMode> kModes[] = {
        {"If", ConditionMode::If},         {"IfNot", ConditionMode::IfNot},   {"Greater", ConditionMode::Greater},
        {"Less", ConditionMode::Less},     {"Equals", ConditionMode::Equals}, {"NotEqual", ConditionMode::NotEqual}};
    for (auto& [name, mode] : kModes)
        if (s == name) {
            m = mode;
            return true;
        }
    return false;
}

// A finite float from a JSON number, or false (converting an out-of-range double to float is undefined).
bool Finite(const json& v, float& out) {
    // No error list goes in here: each caller writes its own message when this returns false.
    return jsonread::Number(v, out, jsonread::Place{{}, nullptr}, "");
}

// Fills one controller during one ParseController call. It holds references to the resolver and
// the controller, so it must not outlive them. Clip and Param return -1 for nothing usable;
// BlendTree and Condition return false after the problem is reported and leave the caller to undo
// or drop the object.
struct Builder {
    Reader r;
    const AnimatorController::ClipResolver& resolve;
    AnimatorController& c;
    std::string scope;  // the layer, state or transition being read, for the typed reads' errors

    jsonread::Place At() const { return {std::string(r.asset) + (scope.empty() ? "" : ": " + scope), r.errors}; }
    std::string Str(const json& j, const char* key) const {
        std::string out;
        jsonread::String(j, key, out, At());
        return out;
    }
    // fallback is a by-value copy that doubles as the target of the read, so it is returned
    // unchanged unless the read overwrites it.
    float Num(const json& j, const char* key, float fallback) const {
        jsonread::Number(j, key, fallback, At());
        return fallback;
    }
    bool Flag(const json& j, const char* key, bool fallback) const {
        jsonread::Bool(j, key, fallback, At());
        return fallback;
    }

    // Gives a clip's index in the controller's table, loading it on first use. States that name
    // the same clip share one entry, and a missing clip is reported only at the first place that
    // names it.
    int Clip(const std::string& name, const std::string& where) {
        if (name.empty()) {
            r.Error(where + " names no clip");
            return -1;
        }
        // A known name with a null clip gives -1, so an index returned from here points at a real
        // clip. The animator instance relies on that and dereferences indices that are not
        // negative.
        for (size_t i = 0; i < c.clipNames.size(); ++i)
            if (c.clipNames[i] == name) return c.clips[i] ? int(i) : -1;
        std::shared_ptr<AnimationClip> clip = resolve ? resolve(name) : nullptr;
        if (!clip) r.Error(where + ": clip '" + name + "' is missing; the state holds the rest pose");
        // Name and clip go in together even when the clip is null, which keeps the two lists
        // parallel and remembers the failed lookup.
        c.clipNames.push_back(name);
        c.clips.push_back(clip);
        return clip ? int(c.clips.size()) - 1 : -1;
    }

    // Finds only parameters already in the controller. floatOnly is set for blend and speed
    // parameters, whose value is read at run time from the float slot without a look at the type.
    int Param(const std::string& name, const std::string& where, bool floatOnly) {
        int p = c.FindParameter(AnimatorHash(name));
        if (p < 0) {
            r.Error(where + ": unknown parameter '" + name + "'");
            return -1;
        }
        if (floatOnly && c.parameters[size_t(p)].type != AnimatorParameterType::Float) {
            r.Error(where + ": parameter '" + name + "' must be a float");
            return -1;
        }
        return p;
    }

    // The first usable declaration of a name wins; a nameless entry, a repeat or one with an
    // unknown type is left out. A bad default is reported, but the parameter is still added.
    void Parameters(const json& arr) {
        if (!arr.is_array()) {
            r.Error("parameters must be an array");
            return;
        }
        for (size_t i = 0; i < arr.size(); ++i) {
            const json& p = arr[i];
            std::string name = p.is_object() ? Str(p, "name") : std::string();
            if (name.empty()) {
                r.Error("parameter " + std::to_string(i) + " needs a name");
                continue;
            }
            if (c.FindParameter(AnimatorHash(name)) >= 0) {
                r.Error("parameter '" + name + "' is declared twice");
                continue;
            }
            AnimatorParameter ap;
            ap.name = name;
            ap.hash = AnimatorHash(name);
            std::string type = Str(p, "type");
            if (type == "float") ap.type = AnimatorParameterType::Float;
            else if (type == "int") ap.type = AnimatorParameterType::Int;
            else if (type == "bool") ap.type = AnimatorParameterType::Bool;
            else if (type == "trigger") ap.type = AnimatorParameterType::Trigger;
            else {
                r.Error("parameter '" + name + "': type must be float, int, bool or trigger");
                continue;
            }
            if (p.contains("default")) {
                const json& d = p["default"];
                if (d.is_boolean()) ap.defaultBool = d.get<bool>();
                else if (d.is_number() && Finite(d, ap.defaultFloat)) {
                    // A number fills all three defaults: 2.5 gives float 2.5, int 3 (halves round
                    // away from zero) and bool true. The clamp works in double because 2147483647
                    // has no exact float, and it keeps the rounded value inside int.
                    ap.defaultInt = int(std::lround(std::clamp(double(ap.defaultFloat), -2147483648.0, 2147483647.0)));
                    ap.defaultBool = ap.defaultFloat != 0;
                } else r.Error("parameter '" + name + "': default must be a number or a bool");
            }
            c.parameters.push_back(std::move(ap));
        }
    }

    // Fills s as it goes and can return false halfway, with the tree flag set and some children
    // added; Layer then clears both. An unknown parameter or clip does not fail the tree, as it is
    // stored as -1.
    bool BlendTree(const json& bt, AnimatorState& s, const std::string& where) {
        if (!bt.is_object()) {
            r.Error(where + ": blendTree must be an object");
            return false;
        }
        std::string type = Str(bt, "type");
        s.isBlendTree = true;
        if (type == "1d" || type.empty()) {
            s.blendType = BlendTreeType::Simple1D;
            s.blendParameter = Param(Str(bt, "parameter"), where, true);
        } else if (type == "2d") {
            s.blendType = BlendTreeType::Freeform2D;
            const json* ps = bt.contains("parameters") ? &bt["parameters"] : nullptr;
            if (!ps || !ps->is_array() || ps->size() != 2 || !(*ps)[0].is_string() || !(*ps)[1].is_string()) {
                r.Error(where + ": a 2d blend tree needs \"parameters\": [x, y]");
                return false;
            }
            s.blendParameter = Param((*ps)[0].get<std::string>(), where, true);
            s.blendParameterY = Param((*ps)[1].get<std::string>(), where, true);
        } else {
            r.Error(where + ": blend tree type must be 1d or 2d");
            return false;
        }
        // A tree over a missing parameter still plays, from the parameter's neutral value.
        const json* ch = bt.contains("children") ? &bt["children"] : nullptr;
        if (!ch || !ch->is_array() || ch->empty()) {
            r.Error(where + ": blend tree has no children");
            return false;
        }
        // The animator instance computes weights into stack arrays of kMaxBlendChildren floats, so
        // a longer list would write past their end.
        if (ch->size() > size_t(kMaxBlendChildren)) {
            r.Error(where + ": blend tree has more than " + std::to_string(kMaxBlendChildren) + " children");
            return false;
        }
        for (size_t i = 0; i < ch->size(); ++i) {
            const json& cj = (*ch)[i];
            std::string cw = where + " child " + std::to_string(i);
            if (!cj.is_object()) {
                r.Error(cw + " must be an object");
                return false;
            }
            BlendChild b;
            b.clip = Clip(Str(cj, "clip"), cw);
            if (s.blendType == BlendTreeType::Simple1D) {
                if (!cj.contains("threshold") || !Finite(cj["threshold"], b.threshold)) {
                    r.Error(cw + " needs a numeric threshold");
                    return false;
                }
            } else {
                const json* p = cj.contains("position") ? &cj["position"] : nullptr;
                if (!p || !p->is_array() || p->size() != 2 || !Finite((*p)[0], b.x) || !Finite((*p)[1], b.y)) {
                    r.Error(cw + " needs \"position\": [x, y]");
                    return false;
                }
                // Freeform2D divides by the squared distance between two children, so a shared
                // position would divide by zero. Equal thresholds in a 1d tree are allowed.
                for (const BlendChild& o : s.children)
                    if (o.x == b.x && o.y == b.y) {
                        r.Error(cw + " sits on the same position as another child");
                        return false;
                    }
            }
            s.children.push_back(b);
        }
        // Simple1D walks neighbouring pairs and needs ascending thresholds: 0.75, 0.25, 0.5 become
        // 0.25, 0.5, 0.75. Children with equal thresholds keep their file order.
        if (s.blendType == BlendTreeType::Simple1D)
            std::stable_sort(s.children.begin(), s.children.end(),
                             [](const BlendChild& a, const BlendChild& b) { return a.threshold < b.threshold; });
        return true;
    }

    // Reads either form, ["speed", "Greater", 0.5] or an object, then checks that mode and
    // parameter type fit. These checks let ConditionsHold index and compare at run time without
    // testing again.
    bool Condition(const json& cj, AnimatorCondition& out, const std::string& where) {
        std::string param, mode;
        float threshold = 0;
        if (cj.is_array() && cj.size() >= 2 && cj[0].is_string() && cj[1].is_string()) {
            param = cj[0].get<std::string>();
            mode = cj[1].get<std::string>();
            if (cj.size() >= 3 && !Finite(cj[2], threshold)) {
                r.Error(where + ": a condition's threshold must be a number");
                return false;
            }
        } else if (cj.is_object()) {
            param = Str(cj, "parameter");
            mode = Str(cj, "mode");
            threshold = Num(cj, "threshold", 0);
        } else {
            r.Error(where + ": a condition is [parameter, mode, threshold] or an object");
            return false;
        }
        if (!ParseMode(mode, out.mode)) {
            r.Error(where + ": unknown condition mode '" + mode + "'");
            return false;
        }
        out.parameter = Param(param, where, false);
        if (out.parameter < 0) return false;
        out.threshold = threshold;
        AnimatorParameterType t = c.parameters[size_t(out.parameter)].type;
        bool boolish = t == AnimatorParameterType::Bool || t == AnimatorParameterType::Trigger;
        bool ifMode = out.mode == ConditionMode::If || out.mode == ConditionMode::IfNot;
        // Bool and trigger parameters go with If and IfNot, numbers with the other four modes. A
        // bool with Greater gives true != false and is refused; a trigger with If gives true !=
        // true and passes.
        if (boolish != ifMode) {
            r.Error(where + ": mode " + mode + " does not fit parameter '" + param + "'");
            return false;
        }
        if (t == AnimatorParameterType::Float &&
            (out.mode == ConditionMode::Equals || out.mode == ConditionMode::NotEqual)) {
            r.Error(where + ": floats compare with Greater or Less only ('" + param + "')");
            return false;
        }
        return true;
    }

    // Builds the layer in a local object and adds it to the controller only at the end, so a layer
    // given up on leaves no entry. The default state and the transitions look states up by name,
    // so they are read after them.
    void Layer(const json& lj, size_t index) {
        AnimatorLayer L;
        L.name = lj.is_object() ? Str(lj, "name") : std::string();
        if (L.name.empty()) L.name = index == 0 ? "Base Layer" : "Layer " + std::to_string(index);
        std::string lw = "layer '" + L.name + "'";
        if (!lj.is_object()) {
            r.Error(lw + " must be an object");
            return;
        }
        // The first layer in the file defaults to full weight and later ones to 0, so an extra
        // layer has no effect until the file or the running program gives it weight.
        L.defaultWeight = std::clamp(Num(lj, "weight", index == 0 ? 1.0f : 0.0f), 0.0f, 1.0f);
        scope = lw;
        L.ikPass = Flag(lj, "ikPass", false);
        if (lj.contains("mask")) {
            const json& m = lj["mask"];
            for (size_t i = 0; m.is_array() && i < m.size(); ++i)
                if (m[i].is_string()) L.mask.push_back(m[i].get<std::string>());
            if (!m.is_array()) r.Error(lw + ": mask must be an array of bone paths");
        }
        const json* states = lj.contains("states") ? &lj["states"] : nullptr;
        if (!states || !states->is_array()) {
            r.Error(lw + " has no states array");
        }
        for (size_t i = 0; states && states->is_array() && i < states->size(); ++i) {
            const json& sj = (*states)[i];
            AnimatorState s;
            s.name = sj.is_object() ? Str(sj, "name") : std::string();
            if (s.name.empty()) {
                r.Error(lw + ": state " + std::to_string(i) + " needs a name");
                continue;
            }
            std::string sw = lw + " state '" + s.name + "'";
            scope = sw;
            bool dup = false;
            for (const AnimatorState& o : L.states) dup |= o.name == s.name;
            if (dup) {
                r.Error(sw + " is declared twice");
                continue;
            }
            s.nameHash = AnimatorHash(s.name);
            s.fullPathHash = AnimatorHash(L.name + "." + s.name);
            s.speed = Num(sj, "speed", 1);
            std::string sp = Str(sj, "speedParameter");
            if (!sp.empty()) s.speedParameter = Param(sp, sw, true);
            if (sj.contains("blendTree")) {
                // A broken tree turns into a plain state with clip -1, which adds nothing to the
                // pose. The state itself stays, so transitions to and from it still resolve.
                if (!BlendTree(sj["blendTree"], s, sw)) {
                    s.isBlendTree = false;
                    s.children.clear();
                }
            } else if (sj.contains("clip")) {
                s.clip = Clip(Str(sj, "clip"), sw);
            }
            L.states.push_back(std::move(s));
        }
        if (L.states.empty()) {
            r.Error(lw + " has no usable state; the layer is skipped");
            return;
        }
        auto stateIndex = [&L](const std::string& n) {
            for (size_t i = 0; i < L.states.size(); ++i)
                if (L.states[i].name == n) return int(i);
            return -1;
        };
        std::string def = Str(lj, "defaultState");
        // Without a defaultState the index keeps its initial 0, the first state that was kept.
        if (!def.empty()) {
            L.defaultState = stateIndex(def);
            if (L.defaultState < 0) {
                r.Error(lw + ": default state '" + def + "' does not exist; using '" + L.states[0].name + "'");
                L.defaultState = 0;
            }
        }
        const json* trs = lj.contains("transitions") ? &lj["transitions"] : nullptr;
        for (size_t i = 0; trs && trs->is_array() && i < trs->size(); ++i) {
            const json& tj = (*trs)[i];
            std::string tw = lw + " transition " + std::to_string(i);
            scope = tw;
            if (!tj.is_object()) {
                r.Error(tw + " must be an object");
                continue;
            }
            std::string from = Str(tj, "from"), to = Str(tj, "to");
            tw += " (" + from + " -> " + to + ")";
            AnimatorTransition t;
            t.destination = stateIndex(to);
            // -2 marks the any-state source and -1 an unknown name. "Any" is taken before the
            // state lookup, so a state with that very name cannot be used as a source.
            int src = from == "Any" ? -2 : stateIndex(from);
            if (t.destination < 0 || src == -1) {
                r.Error(tw + ": unknown state '" + (t.destination < 0 ? to : from) + "'; transition dropped");
                continue;
            }
            if (tj.contains("exitTime")) {
                float exit = -1;
                // A bad exitTime does not drop the transition here. It then depends on its
                // conditions alone, and without any it is dropped further down.
                if (Finite(tj["exitTime"], exit) && exit >= 0) {
                    t.hasExitTime = true;
                    t.exitTime = exit;
                } else r.Error(tw + ": exitTime must be a non-negative number");
            }
            t.duration = std::max(0.0f, Num(tj, "duration", 0));
            t.offset = std::clamp(Num(tj, "offset", 0), 0.0f, 1.0f);
            t.canTransitionToSelf = Flag(tj, "canTransitionToSelf", false);
            bool ok = true;
            if (tj.contains("conditions")) {
                const json& cs = tj["conditions"];
                if (!cs.is_array()) {
                    r.Error(tw + ": conditions must be an array");
                    ok = false;
                }
                for (size_t k = 0; ok && k < cs.size(); ++k) {
                    AnimatorCondition cond;
                    if (!Condition(cs[k], cond, tw)) ok = false;
                    else t.conditions.push_back(cond);
                }
            }
            if (!ok) {
                // A transition missing one of its conditions would fire when it should not.
                r.Error(tw + " dropped");
                continue;
            }
            // ConditionsHold is true for an empty list and ExitTimeReached is true without an exit
            // time, so such a transition would fire as soon as it was checked.
            if (!t.hasExitTime && t.conditions.empty()) {
                r.Error(tw + " has neither conditions nor an exit time; dropped");
                continue;
            }
            if (src == -2) L.anyStateTransitions.push_back(std::move(t));
            else L.states[size_t(src)].transitions.push_back(std::move(t));
        }
        scope.clear();
        c.layers.push_back(std::move(L));
    }
};

}  // namespace

namespace {
// Does the loading without catching anything, so it has to be called through FromJson.
std::shared_ptr<AnimatorController> ParseController(std::string_view text, std::string_view assetName,
                                                    const AnimatorController::ClipResolver& clips, std::vector<std::string>* errors) {
    Reader r{assetName, errors};
    json doc;
    if (std::string err; !jsonread::Parse(text, doc, err)) {
        r.Error(err);
        return nullptr;
    }
    if (!doc.is_object()) {
        r.Error(jsonread::Expected("an object", doc));
        return nullptr;
    }
    auto c = std::make_shared<AnimatorController>();
    c->name = jsonread::StringOr(doc, "name", std::string(assetName), jsonread::Place{std::string(assetName), errors});
    Builder b{r, clips, *c};
    // Parameters go first: blend trees, speeds and conditions store parameter indices, and Param
    // would report the names as unknown if the layers were read before.
    if (doc.contains("parameters")) b.Parameters(doc["parameters"]);
    const json* layers = doc.contains("layers") ? &doc["layers"] : nullptr;
    if (!layers || !layers->is_array()) {
        r.Error("needs a \"layers\" array");
        return nullptr;
    }
    for (size_t i = 0; i < layers->size(); ++i) b.Layer((*layers)[i], i);
    if (c->layers.empty()) {
        r.Error("has no usable layer");
        return nullptr;
    }
    // This is the first layer kept, not always the first in the file. If entry 0 was skipped,
    // entry 1 with its default weight of 0 takes its place and is raised to 1.
    c->layers[0].defaultWeight = 1;  // the base layer always counts fully
    return c;
}

}  // namespace

// The catch also covers the clip resolver, which runs inside ParseController: a std::exception
// from it ends the whole load with null, not just the one clip.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(std::string_view text, std::string_view assetName,
                                                                 const ClipResolver& clips,
                                                                 std::vector<std::string>* errors) {
    // The loader's edge: nothing the JSON library throws leaves it.
    try {
        return ParseController(text, assetName, clips, errors);
    } catch (const std::exception& e) {
        Reader{assetName, errors}.Error(std::string("unreadable: ") + e.what());
        return nullptr;
    }
}

}  // namespace bw
