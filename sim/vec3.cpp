/*
 * Holds the out-of-line vector maths: length and normalisation, axis rotations by an angle, the y
 * rotation on (x, z) pairs, and the x-z projection parameter of a point on a segment. The angle
 * forms work out the cosine and sine once in AngleCosSin and pass them to the inline rotations,
 * and the Vec2 forms copy into arrays and call the array forms.
 */
#include "sim/vec3.h"

#include <cmath>

Vec3 Vec3::Normalised() const
{
    const float length = Length();
    // The negated test also sends a NaN length to the zero vector.
    if (!(length > 0.0f))
        return {};
    const float inverse = 1.0f / length;
    return {x * inverse, y * inverse, z * inverse};
}

float Vec3::Length() const { return std::sqrt(x * x + y * y + z * z); }

AngleCosSin::AngleCosSin(float a) : c(std::cos(a)), s(std::sin(a)) {}

Vec3 VecRotateX(const Vec3& v, float a) { return VecRotateX(v, AngleCosSin(a)); }
Vec3 VecRotateY(const Vec3& v, float a) { return VecRotateY(v, AngleCosSin(a)); }
Vec3 VecRotateZ(const Vec3& v, float a) { return VecRotateZ(v, AngleCosSin(a)); }

void VecRotate2D(float out[2], const float p[2], float a)
{
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float x = s * p[1] + c * p[0];
    const float z = c * p[1] - s * p[0];
    out[0] = x;
    out[1] = z;
}

Vec2 VecRotate2D(const Vec2& p, float a)
{
    const float in[2] = {p.x, p.z};
    float out[2];
    VecRotate2D(out, in, a);
    return {out[0], out[1]};
}

namespace {

float segment_param(float px, float pz, float ax, float az, float bx, float bz)
{
    const float ex = ax - bx;
    const float ez = az - bz;
    const float length2 = ex * ex + ez * ez;
    if (!(length2 > 0.0f))
        return 0.0f;
    // With e = a - b this is (p - a)·(b - a) / |b - a|²; for a = (0, 0), b = (2, 0), p = (1, 5) it
    // gives 2 / 4 = 0.5.
    return ((ax - px) * ex + (az - pz) * ez) / length2;
}

} // namespace

float SegmentParamXZ(const Vec3& p, const Vec3& a, const Vec3& b)
{
    return segment_param(p.x, p.z, a.x, a.z, b.x, b.z);
}

float SegmentParam2D(const float p[2], const float a[2], const float b[2])
{
    // Scaling every coordinate by the same factor leaves the quotient unchanged.
    constexpr float k = 0.0625f;
    return segment_param(p[0] * k, p[1] * k, a[0] * k, a[1] * k, b[0] * k, b[1] * k);
}

float SegmentParam2D(const Vec2& p, const Vec2& a, const Vec2& b)
{
    const float pp[2] = {p.x, p.z};
    const float aa[2] = {a.x, a.z};
    const float bb[2] = {b.x, b.z};
    return SegmentParam2D(pp, aa, bb);
}
