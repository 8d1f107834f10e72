/*
 * Supplies the GLSL text for drawing the orb and the pitch strips, as pieces to be joined into
 * programs. Either fragment body needs noisePrelude in front of it, because both call hash, vn and
 * ss without declaring them. The vertex shader hands on nothing but the position, so each body
 * finds its place from gl_FragCoord, uOrigin and uRes. Both gather colour as light and press it
 * below 1 with 1 - exp (-x). Markers are laid on top after that step, since it would dull their
 * white, and a little moving grain comes last.
 */
#pragma once

// GLSL of the orb and the pitch strips, written for GLSL 1.20; JUCE adapts it for newer
// contexts. The orb body is preceded by "#define ORB_STEPS n" and "#define FBM_OCT m".
namespace brenvo::orbshaders
{
// Takes the positions in a as clip coordinates and passes them on untransformed, so corners at -1
// and 1 on both axes cover the whole viewport, while a buffer in pixels would fall outside it. The
// bodies subtract uOrigin from window pixels, so it has to be the corner of the drawn area for
// their coordinates to start at zero.
inline constexpr const char* vertex = R"(
attribute vec2 a;
void main() { gl_Position = vec4 (a, 0.0, 1.0); }
)";

// vn needs a 256 x 256 texture with linear filtering and repeat wrapping: the filter blends x and
// y by the smoothed f.xy, and wrapping carries lookups past 256 or below 0. Only z is blended by
// hand, from green at f.z = 0 to red at f.z = 1. The next slice moves uv by (37, 17), where green
// must hold what red held here, or the noise jumps at whole z. ss also takes a larger than b,
// which the built-in smoothstep leaves undefined: ss (96.0, 90.0, x) is 0 at 96 and 1 at 90.
inline constexpr const char* noisePrelude = R"(
uniform sampler2D uNoise;
float hash (vec3 p)
{
    p = fract (p * 0.3183099 + 0.1) * 17.0;
    return fract (p.x * p.y * p.z * (p.x + p.y + p.z));
}
// Value noise: the texture's green channel is its red one shifted by (37, 17), so one fetch
// reads two z-slices.
float vn (vec3 p)
{
    vec3 i = floor (p);
    vec3 f = fract (p);
    f = f * f * (3.0 - 2.0 * f);
    vec2 uv = (i.xy + vec2 (37.0, 17.0) * i.z) + f.xy;
    vec2 rg = texture2D (uNoise, (uv + 0.5) / 256.0).yx;
    return mix (rg.x, rg.y, f.z);
}
float ss (float a, float b, float x)
{
    float t = clamp ((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}
)";

inline constexpr const char* orbBody = R"(
uniform vec2 uRes;
uniform vec2 uOrigin;
uniform float uTime, uLvl, uG, uR, uVal, uSus, uSungC, uCorC, uFlash;
uniform vec2 uSq;
uniform float uB[8];
uniform vec4 uRip;

float fbm (vec3 p)
{
    float s = 0.0, a = 0.5;
    for (int i = 0; i < FBM_OCT; i++) { s += a * vn (p); p = p * 2.03 + vec3 (1.7, 9.2, 3.1); a *= 0.5; }
    return s;
}

// Distance to an arc of radius r from 0.75 pi over 1.5 pi, clamped to its ends.
float arcDist (vec2 q, float r)
{
    float ang = atan (q.y, q.x);
    float rel = mod (ang - 2.3561945, 6.2831853);
    if (rel <= 4.712389) return abs (length (q) - r);
    vec2 e1 = r * vec2 (cos (2.3561945), sin (2.3561945));
    vec2 e2 = r * vec2 (cos (0.7853982), sin (0.7853982));
    return min (length (q - e1), length (q - e2));
}

void main()
{
    vec2 p = (gl_FragCoord.xy - uOrigin - uRes * 0.5) / (uRes.y * 0.5) * 120.0;
    vec2 q = vec2 (p.x, -p.y);
    vec3 col = vec3 (0.0855, 0.0855, 0.1076);

    float m1 = 1.0 - ss (5.5, 7.5, arcDist (q, 94.0));
    col = mix (col, vec3 (0.16, 0.155, 0.2), m1);
    col += m1 * 0.035 * ss (96.0, 90.0, length (q));
    if (uVal > 0.0001)
    {
        float rel = mod (atan (q.y, q.x) - 2.3561945, 6.2831853) / 4.712389;
        float on = step (rel, uVal) * m1;
        col = mix (col, mix (vec3 (0.42, 0.22, 0.78), vec3 (0.78, 0.62, 1.0), rel), on);
    }
    float m2 = 1.0 - ss (1.5, 3.5, arcDist (q, 114.0));
    col = mix (col, vec3 (0.13, 0.125, 0.16), m2);
    if (uSus > 0.0001)
    {
        float rel = mod (atan (q.y, q.x) - 2.3561945, 6.2831853) / 4.712389;
        col = mix (col, vec3 (0.8, 0.68, 1.0) * (0.8 + 0.4 * uLvl), step (rel, uSus) * m2);
    }

    vec2 pq = p / uSq;
    float th = atan (pq.y, pq.x);
    float rr = length (pq);
    float band = 0.0;
    for (int i = 0; i < 8; i++)
    {
        float fi = float (i);
        band += uB[i] * sin (th * (fi + 2.0) + uTime * (0.5 + 0.17 * fi) + 1.7 * fi);
    }
    float n1 = fbm (vec3 (cos (th), sin (th), 0.9 * uTime) * 1.6);
    float edge = uR * (1.0 + 0.018 * sin (3.0 * th + 1.1 * uTime) + 0.03 * uLvl * n1 + 0.05 * uLvl * band * 0.3);
    float u = rr / edge;

    float corona = exp (-max (rr - edge, 0.0) / (7.0 + 14.0 * uLvl)) * (0.06 + 0.85 * uLvl) * (0.45 + 0.95 * uG)
                 * max (1.0 + 0.45 * band, 0.0) * (1.0 - ss (60.0, 88.0, rr));
    col += vec3 (0.55, 0.28, 1.0) * (0.9 + 0.3 * n1) * corona;

    float rings = exp (-(rr - uRip.x) * (rr - uRip.x) / 9.0) * uRip.y + exp (-(rr - uRip.z) * (rr - uRip.z) / 9.0) * uRip.w;
    col += vec3 (0.75, 0.6, 1.0) * 0.45 * rings * (1.0 - ss (70.0, 88.0, rr));

    vec2 cell = floor (p / 8.0);
    vec2 inCell = fract (p / 8.0) - 0.5;
    if (hash (vec3 (cell, floor (2.5 * uTime))) >= 0.985 - 0.02 * uLvl && rr > edge && rr < edge + 48.0)
        col += vec3 (0.9, 0.8, 1.0) * (0.2 + uLvl) * (1.0 - ss (0.0, 0.22, length (inCell)));

    if (u < 1.2)
    {
        vec2 pn = pq / edge;
        float z = sqrt (max (1.0 - u * u, 0.0));
        vec3 wob = vec3 (fbm (vec3 (pn * 3.0, uTime * 0.3)), fbm (vec3 (pn * 3.0 + 5.0, uTime * 0.3)), 0.5) - 0.5;
        vec3 n = normalize (vec3 (pn, z) + wob * 0.18 * (0.5 + uLvl));
        float fres = pow (1.0 - clamp (n.z, 0.0, 1.0), 3.0);
        vec3 acc = vec3 (0.0);
        for (int i = 0; i < ORB_STEPS; i++)
        {
            float t = (float (i) + 0.5) / float (ORB_STEPS);
            vec3 pos = vec3 (pn, z * (1.0 - 2.0 * t));
            vec3 w = pos * 2.2 + vec3 (0.0, 0.0, uTime * 0.25);
            vec3 warp = vec3 (fbm (w), fbm (w + 3.1), 0.0);
            float d = ss (0.3, 0.78, fbm (w + warp * 1.5));
            float core = 1.0 - 0.55 * length (pos);
            float ridge = 1.0 - abs (2.0 * fbm (w * 1.7 + warp) - 1.0);
            float fil = pow (ridge, 7.0);
            vec3 c = mix (vec3 (0.12, 0.04, 0.32), vec3 (0.55, 0.3, 0.95), d * d) + vec3 (0.8, 0.62, 1.0) * fil;
            c = mix (c, vec3 (1.0, 0.86, 1.0), ss (0.62, 1.0, d) * uLvl);
            acc += c * core * 2.6 / float (ORB_STEPS);
        }
        vec3 body = acc * (0.36 + 0.7 * uLvl + 0.35 * uG) + vec3 (0.02, 0.01, 0.06);
        body *= mix (0.5, 1.0, ss (8.0, 48.0, rr));
        body += vec3 (0.62, 0.42, 1.0) * fres * (0.5 + 0.9 * uG + 0.45 * uLvl);
        vec3 light = normalize (vec3 (-0.5, 0.6, 0.65));
        vec3 halfway = normalize (light + vec3 (0.0, 0.0, 1.0));
        body += vec3 (pow (max (dot (n, halfway), 0.0), 48.0) * 0.55) + vec3 (0.06, 0.04, 0.1) * max (dot (n, light), 0.0);
        float inside = 1.0 - ss (0.985, 1.0, u);
        col = mix (col, body, inside);
        col += vec3 (0.62, 0.42, 1.0) * exp (-18.0 * abs (u - 1.0)) * (0.25 + 0.5 * uG + 0.3 * uLvl) * (1.0 - inside);
    }

    col = 1.0 - exp (-1.05 * col);
    col = pow (col, vec3 (0.93));

    vec2 m = vec2 (q.x, q.y - 30.0);
    col = mix (col, vec3 (1.0), 0.2 * step (abs (m.x), 32.0) * step (abs (m.y), 1.0));
    col = mix (col, vec3 (1.0), 0.5 * step (abs (m.x), 0.75) * step (abs (m.y), 5.0));
    col = mix (col, vec3 (0.6, 0.58, 0.72), 1.0 - ss (2.5, 3.5, length (m - vec2 (uSungC * 32.0, 0.0))));
    float dc = length (m - vec2 (uCorC * 32.0, 0.0));
    float rc = 3.0 + 2.4 * uFlash;
    col += vec3 (0.79, 0.66, 1.0) * exp (-0.5 * max (dc - rc, 0.0)) * (0.25 + 0.8 * uFlash) * 0.5;
    col = mix (col, vec3 (1.0), 1.0 - ss (rc - 0.5, rc + 0.5, dc));

    col += (hash (vec3 (gl_FragCoord.xy, uTime)) - 0.5) / 180.0;
    gl_FragColor = vec4 (col, 1.0);
}
)";

inline constexpr const char* stripBody = R"(
uniform sampler2D uT;
uniform vec2 uRes;
uniform vec2 uOrigin;
uniform float uOut, uTime, uMark, uMarkA;

float ridged (vec3 p)
{
    float s = 0.0, a = 0.5;
    for (int i = 0; i < 3; i++) { s += a * (1.0 - abs (2.0 * vn (p) - 1.0)); p = p * 2.0 + vec3 (1.3, 4.1, 2.7); a *= 0.5; }
    return s / 0.875;
}

void main()
{
    vec2 uv = (gl_FragCoord.xy - uOrigin) / uRes;
    float hW = 0.0, ws = 0.0;
    for (int i = -7; i <= 7; i++)
    {
        float w = exp (-float (i * i) / 26.0);
        hW += texture2D (uT, vec2 (uv.x + float (i) * 0.00315, 0.5)).r * w;
        ws += w;
    }
    hW /= ws;
    float hN = texture2D (uT, vec2 (uv.x, 0.5)).r;
    float E = hW * (uOut > 0.5 ? 4.4 : 2.6);
    float mx = ss (0.0, 0.7, E);
    float vy = ss (0.0, 0.16, uv.y) * (1.0 - ss (0.82, 1.0, uv.y));

    vec3 q = vec3 (48.0 * uv.x, 8.5 * uv.y, 1.2 * uTime);
    q.xy += (vec2 (vn (q * 0.5), vn (q * 0.5 + 3.7)) - 0.5) * 2.4;
    float fil = pow (ridged (q), 6.5) * 5.2;
    float fil2 = pow (ridged (q * 2.0 + 1.0), 8.0) * 4.2;
    float body = ridged (q * 0.5);
    float flicker = 0.78 + 0.22 * sin (31.0 * uTime + 37.0 * uv.x);
    vec3 c = vec3 (0.28, 0.1, 0.68) * body * E * mx * vy * 1.1
           + vec3 (0.62, 0.4, 1.0) * (fil + 0.6 * fil2) * E * mx * vy * flicker
           + vec3 (1.0, 0.93, 1.0) * fil * fil * max (E - 0.45, 0.0) * mx * vy * 0.55
           + vec3 (0.55, 0.35, 1.0) * ss (0.5, 1.0, hN) * vy * body * 0.5;
    vec2 sparkCell = floor ((gl_FragCoord.xy - uOrigin) / 5.0);
    c += vec3 (step (0.9975, hash (vec3 (sparkCell, floor (uTime * 16.0))))) * ss (0.05, 0.35, E) * vy;
    if (uOut < 0.5)
    {
        float lum = dot (c, vec3 (0.299, 0.587, 0.114));
        c = mix (c, lum * vec3 (0.92, 0.9, 1.08), 0.5) * 0.85;
    }

    float colW = 1112.0 / 21.0;
    float dx = mod (uv.x * 1112.0, colW) - colW * 0.5;
    vec3 fin = vec3 (0.0627, 0.0627, 0.0784) + vec3 (0.5, 0.35, 0.9) * 0.5 * 0.09 * exp (-dx * dx / 3.0);
    fin += 1.0 - exp (-1.4 * c);

    float mdx = abs (uv.x - uMark) * 1112.0;
    float depth = (1.0 - uv.y) * 46.0;
    fin = mix (fin, vec3 (1.0), step (mdx, 16.5) * step (depth, 2.5) * uMarkA);
    fin += vec3 (0.75, 0.6, 1.0) * exp (-mdx / 14.0) * exp (-depth / 4.0) * 0.35 * uMarkA;

    fin += (hash (vec3 (gl_FragCoord.xy, uTime)) - 0.5) / 200.0;
    gl_FragColor = vec4 (fin, 1.0);
}
)";
} // namespace brenvo::orbshaders
