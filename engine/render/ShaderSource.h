// GLSL 330 source of the one surface program; each built-in shader compiles it with its defines.
#pragma once

namespace bw::shadersrc {

// Holds no #version line, so the code that compiles it must put that first and the shader's
// defines next. The order of steps matters: bones move the vertex in model space, CONTOUR then
// pushes it along the normal, the model matrix follows, and WATER lifts the result in world space,
// so waves run on across neighbouring meshes of equal _Scale. The weights should add up to 1, or
// the skinned vertex shrinks or swells. WATER replaces the normal with one from the wave's slope.
// The outputs must match kFragment's inputs by name and type, and bw_ToLinear is repeated there
// because each stage compiles separately.
inline constexpr const char* kVertex = R"GLSL(
// Authored colours are as they look on screen (sRGB); light is summed in linear space.
vec3 bw_ToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aLight;  // baked static light (rgb linear; w = 1 + occlusion; 0: not baked)
layout(location = 5) in vec4 aBones;    // a skinned vertex's four bones ...
layout(location = 6) in vec4 aWeights;  // ... and how much each moves it
// A skinned figure's palette, one block per figure uploaded once a frame; bw_Skinned says whether this draw
// reads it, so every surface shader draws skinned and rigid meshes alike.
layout(std140) uniform bw_Skin { mat4 bw_Bones[64]; };
uniform int bw_Skinned;
uniform mat4 bw_Model;
uniform mat4 bw_ViewProj;
uniform mat4 bw_View;
uniform vec4 _MainTex_ST;
#ifdef WATER
uniform float _gWaveFreq;
uniform float _gWaveAmp;
uniform float _gWaveSpeed;
uniform float _gChoppiness;
uniform vec4 _Scale;
uniform vec4 _Time;  // (t / 20, t, 2 t, 3 t), game time
#endif
#ifdef CONTOUR
uniform float _ContourScale;
#endif
out vec3 vWorldPos;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
out vec4 vLight;
out float vViewDist;
void main() {
    vec3 pos = aPos;
    vec3 nrm = aNormal;
    if (bw_Skinned != 0) {
        mat4 skin = bw_Bones[int(aBones.x)] * aWeights.x + bw_Bones[int(aBones.y)] * aWeights.y +
                    bw_Bones[int(aBones.z)] * aWeights.z + bw_Bones[int(aBones.w)] * aWeights.w;
        pos = (skin * vec4(aPos, 1.0)).xyz;
        nrm = mat3(skin) * aNormal;  // bones are not scaled unevenly
    }
#ifdef CONTOUR
    // The hull: pushed out along the normals by the width, seen only from inside (front faces culled).
    vec4 wp = bw_Model * vec4(pos + normalize(nrm) * _ContourScale, 1.0);
#else
    vec4 wp = bw_Model * vec4(pos, 1.0);
#endif
    // Inverse-transpose keeps normals perpendicular under non-uniform scale.
    vNormal = transpose(inverse(mat3(bw_Model))) * nrm;
#ifdef WATER
    // Two crossing sine waves in world space; the object's scale stretches their pattern.
    vec2 s = max(abs(_Scale.xz), vec2(1e-3));
    vec2 q = wp.xz / s * s.x;
    float t = _Time.y * _gWaveSpeed;
    float p1 = dot(q, vec2(1.0, 0.6)) * _gWaveFreq + t;
    float p2 = dot(q, vec2(-0.7, 1.0)) * _gWaveFreq * 1.3 + t * 1.1;
    wp.y += (sin(p1) + 0.5 * sin(p2)) * _gWaveAmp;
    float dx = (cos(p1) * 1.0 - 0.5 * 1.3 * 0.7 * cos(p2)) * _gWaveAmp * _gWaveFreq * _gChoppiness;
    float dz = (cos(p1) * 0.6 + 0.5 * 1.3 * cos(p2)) * _gWaveAmp * _gWaveFreq * _gChoppiness;
    vNormal = normalize(vec3(-dx, 1.0, -dz));
#endif
    vWorldPos = wp.xyz;
    vUV = aUV * _MainTex_ST.xy + _MainTex_ST.zw;
    vColor = vec4(bw_ToLinear(clamp(aColor.rgb, 0.0, 1.0)), aColor.a);
    vLight = aLight;
    vViewDist = length((bw_View * wp).xyz);
    gl_Position = bw_ViewProj * wp;
}
)GLSL";

inline constexpr const char* kFragment = R"GLSL(
in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
in vec4 vLight;
in float vViewDist;
out vec4 fragColor;
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 bw_Ambient;
uniform vec4 bw_FogColor;
uniform vec4 bw_FogParams;  // x density, y on/off
uniform vec4 bw_Post;       // x brightness, y tone curve on/off, z write display values
#ifdef LIT
uniform vec4 bw_LampPos[8];    // xyz position, w 1 / range²
uniform vec4 bw_LampColor[8];  // linear colour × intensity
uniform int bw_LampCount;
#endif
vec3 bw_ToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 bw_ToDisplay(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
// Linear below the knee, so dark and mid tones keep their authored values; above it highlights
// roll off toward white instead of clipping into flat patches.
vec3 bw_ToneCurve(vec3 c) {
    const float knee = 0.8;
    vec3 over = max(c - knee, vec3(0.0));
    return min(c, vec3(knee)) + (1.0 - knee) * (vec3(1.0) - exp(-over / (1.0 - knee)));
}
#ifdef LIT
uniform vec4 _LightPositionRadius;
uniform vec4 _LightColorIntensity;
uniform vec4 _LightAngleScaleOffset;
uniform vec4 _LightForward;
uniform float _LightningEmission;
uniform vec4 _LightningPosition;
uniform float _Power;
uniform vec4 bw_CameraPos;
uniform float _SurfaceMaps;    // 1: the material has the normal and roughness maps of its pattern
uniform sampler2D _BumpMap;
uniform sampler2D _RoughnessMap;
uniform sampler2D _DetailTex;   // the grime layer: white is clean
uniform float _DetailStrength;  // 0: none
uniform float _DetailScale;     // metres the grime takes to repeat
uniform samplerCubeShadow bw_ShadowMap;
uniform vec4 bw_ShadowParams;  // x 1: the custom light casts a shadow; y, z the cube's near and far; w texel per metre
// The share of the custom light that reaches this point: four filtered compares around its direction in the
// light's depth cube, taken a little off the surface along its normal so a lit face does not shadow itself.
float bw_Shadow(vec3 ng, float dist) {
    vec3 v = vWorldPos + ng * (bw_ShadowParams.w * 1.5 * dist) - _LightPositionRadius.xyz;
    vec3 a = abs(v);
    float ma = max(a.x, max(a.y, a.z));
    float n = bw_ShadowParams.y, f = bw_ShadowParams.z;
    float depth = ((f + n) - 2.0 * f * n / ma) / (f - n) * 0.5 + 0.5;
    float k = ma * bw_ShadowParams.w * 0.75;
    float s = texture(bw_ShadowMap, vec4(v + vec3(k, k, k), depth));
    s += texture(bw_ShadowMap, vec4(v + vec3(-k, -k, k), depth));
    s += texture(bw_ShadowMap, vec4(v + vec3(-k, k, -k), depth));
    s += texture(bw_ShadowMap, vec4(v + vec3(k, -k, -k), depth));
    return s * 0.25;
}
#endif
#ifdef CUTOUT
uniform float _Cutoff;
#endif
#ifdef BLINK
uniform float _Multiplier;
uniform vec4 _BlinkColor;
#endif
#ifdef EXPOSURE
uniform float _Exposure;
#endif
#ifdef BRIGHTNESS_CONTRAST
uniform float _Brightness;
uniform float _Contrast;
#endif
#ifdef FILL
uniform float _Fill;
#endif
#ifdef ROBALS
uniform float _RobalsMultiplier;
#endif
#ifdef PROGRESS
uniform float _Progress;
uniform vec4 _ContourColor;
uniform float _ContourScale;
#endif
#ifdef CONTOUR
uniform vec4 _ContourColor;
#endif

void main() {
    vec4 albedo = texture(_MainTex, vUV) * _Color * vColor;
#ifdef CUTOUT
    // A fully transparent texel never draws, so a threshold of 0 shows the whole design, not its backdrop;
    // a threshold of 1 keeps the opaque texels that filtering rounds a hair under 1 (else they speckle).
    if (albedo.a < _Cutoff - 0.004 || albedo.a <= 0.0) discard;
#endif
#ifdef FILL
    // The texture's alpha ramp is the fill order; _Fill reveals texels up to it.
    if (texture(_MainTex, vUV).a > _Fill) discard;
    albedo.a = _Color.a * vColor.a;
#endif
    vec3 col = albedo.rgb;
#ifdef LIT
    vec3 ng = normalize(vNormal);
    vec3 n = ng;
    float roughness = 0.85;
    if (_SurfaceMaps > 0.5) {
        // The map's tangent frame from the screen derivatives of position and uv (no tangents stored).
        vec3 dp1 = dFdx(vWorldPos), dp2 = dFdy(vWorldPos);
        vec2 duv1 = dFdx(vUV), duv2 = dFdy(vUV);
        vec3 dp2perp = cross(dp2, ng), dp1perp = cross(ng, dp1);
        vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
        vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
        float scale = inversesqrt(max(max(dot(t, t), dot(b, b)), 1e-20));
        vec3 tn = texture(_BumpMap, vUV).xyz * 2.0 - 1.0;
        n = normalize(mat3(t * scale, b * scale, ng) * tn);
        roughness = texture(_RoughnessMap, vUV).r;
    }
    if (_DetailStrength > 0.0) {
        // Grime laid over the surface in world space, on the plane it mostly faces: it does not repeat with
        // the pattern's own tiling, runs down walls, and carries on across neighbouring pieces of a wall.
        vec3 an = abs(ng);
        vec2 wuv = an.y > max(an.x, an.z) ? vWorldPos.xz : (an.x > an.z ? vWorldPos.zy : vWorldPos.xy);
        vec3 grime = texture(_DetailTex, wuv / max(_DetailScale, 0.05)).rgb;
        albedo.rgb *= mix(vec3(1.0), grime, clamp(_DetailStrength, 0.0, 1.0));
    }
    vec3 toLight = _LightPositionRadius.xyz - vWorldPos;
    float d2 = max(dot(toLight, toLight), 1e-6);
    vec3 l = toLight * inversesqrt(d2);
    // Smooth window that reaches zero at the radius, times an inverse-square falloff.
    float window = clamp(1.0 - d2 * _LightPositionRadius.w, 0.0, 1.0);
    float atten = window * window / (1.0 + d2);
    float cone = clamp(dot(-l, _LightForward.xyz) * _LightAngleScaleOffset.x + _LightAngleScaleOffset.y, 0.0, 1.0);
    float ndl = max(dot(n, l), 0.0);
    vec3 lightColor = bw_ToLinear(clamp(_LightColorIntensity.rgb, 0.0, 1.0)) * _LightColorIntensity.w * atten * cone;
    if (bw_ShadowParams.x > 0.5 && atten * cone > 0.0) {
        // A face turned away from the light is in its own shadow, whatever its relief map says.
        lightColor *= dot(ng, l) > 0.0 ? bw_Shadow(ng, sqrt(d2)) : 0.0;
    }
    vec3 light = lightColor * ndl;
    // A highlight of the moving light, sharp on worn metal and wet stone, gone on matt plaster.
    vec3 toEye = normalize(bw_CameraPos.xyz - vWorldPos);
    float gloss = (1.0 - roughness) * (1.0 - roughness);
    float shininess = mix(4.0, 96.0, gloss);
    float spec = pow(max(dot(n, normalize(l + toEye)), 0.0), shininess) * (shininess + 8.0) / 25.13;
    vec3 highlight = lightColor * ndl * spec * 0.04 * gloss;
    vec3 toBolt = normalize(_LightningPosition.xyz - vWorldPos);
    vec3 flash = vec3(0.75, 0.8, 1.0) * max(_LightningEmission, 0.0) * (0.35 + 0.65 * max(dot(n, toBolt), 0.0));
    float occlusion = 1.0;
    if (vLight.w > 0.5) {
        // Baked: the zone's lamps with their shadows, and the occlusion of the ambient light. The
        // relief of the surface's map tilts it a little toward or away from the light it was baked with.
        light += vLight.rgb * mix(1.0, max(dot(n, ng), 0.0), 0.5);
        occlusion = clamp(vLight.w - 1.0, 0.0, 1.0);
    } else {
        for (int i = 0; i < bw_LampCount; ++i) {
            vec3 tl = bw_LampPos[i].xyz - vWorldPos;
            float ld2 = max(dot(tl, tl), 1e-6);
            float lw = clamp(1.0 - ld2 * bw_LampPos[i].w, 0.0, 1.0);
            // Wrapped diffuse: the lamps stand in for light that has bounced around the room too.
            float wrap = clamp((dot(n, tl * inversesqrt(ld2)) + 0.35) / 1.35, 0.0, 1.0);
            light += bw_LampColor[i].rgb * (lw * lw / (1.0 + ld2)) * wrap;
        }
    }
    col = albedo.rgb * (bw_Ambient.rgb * occlusion + light + flash) + albedo.rgb * _Power * 0.35 + highlight;
#endif
#ifdef BLINK
    col += albedo.rgb * _BlinkColor.rgb * _Multiplier;
#endif
#ifdef ROBALS
    // The mess-room look: surfaces sicken toward a dark, bloody tint as the multiplier rises.
    col = mix(col, col * vec3(1.1, 0.35, 0.3) + vec3(0.03, 0.0, 0.0), clamp(_RobalsMultiplier, 0.0, 1.0));
#endif
#ifdef EXPOSURE
    col *= _Exposure;
#endif
#ifdef BRIGHTNESS_CONTRAST
    // Brightness and contrast are judged on the picture as seen, so they work in display values.
    col = bw_ToLinear(clamp(((bw_ToDisplay(col) - 0.5) * _Contrast + 0.5) * _Brightness, 0.0, 1.0));
#endif
#ifdef PROGRESS
    // The backdrop fills bottom to top with the progress, the contour rims the edge.
    float edge = min(min(vUV.x, 1.0 - vUV.x), min(vUV.y, 1.0 - vUV.y));
    float fill = vUV.y <= _Progress ? 1.0 : 0.35;
    col *= fill;
    if (edge < _ContourScale) { col = _ContourColor.rgb; albedo.a = _ContourColor.a; }
#endif
#ifdef CONTOUR
    col = _ContourColor.rgb;
    albedo.a = _ContourColor.a;
#endif
#ifndef NOFOG
    if (bw_FogParams.y > 0.5) {
        float fd = bw_FogParams.x * vViewDist;
        float f = clamp(exp(-fd * fd), 0.0, 1.0);
#ifdef ADDITIVE
        col *= f;
#else
        col = mix(bw_FogColor.rgb, col, f);
#endif
    }
#endif
#ifdef TONEMAP
    col *= bw_Post.x;
    if (bw_Post.y > 0.5) col = bw_ToneCurve(col);
#endif
    if (bw_Post.z > 0.5) col = bw_ToDisplay(col);
    fragColor = vec4(col, albedo.a);
}
)GLSL";

}  // namespace bw::shadersrc
