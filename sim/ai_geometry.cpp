#include <cmath>

#include "sim/computer_control.h"

// The computer rider's geometry: turning circles through points and rays
// across the road meeting them.

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr double kLargestFloat = 3.4028234663852886e38;

} // namespace

void OffsetPoint(const Vec3* p, float heading, float distance, Vec3* out)
{
    const float a = heading - kHalfPi;
    *out = Vec3(p->x + distance * std::sin(a), p->y, p->z + distance * std::cos(a));
}

bool RayCircleIntersect(const float p[2], const float dir[2], const Vec3* centre, float radius, float* t1,
                        float* t2)
{
    const float ox = p[0] - centre->x;
    const float oz = p[1] - centre->z;
    const float b = dir[0] * ox + dir[1] * oz;
    const float D = b * b - (ox * ox + oz * oz) + radius * radius;
    if (D < 0.0f)
        return false;
    const float root = std::sqrt(D);
    *t1 = root - b;
    *t2 = -b - root;
    return true;
}

float RayCircleDistance(const float p[2], const float dir[2], const Vec3* centre, float radius)
{
    float t1 = 0.0f;
    float t2 = 0.0f;
    if (!RayCircleIntersect(p, dir, centre, radius, &t1, &t2))
        return radius > 0.0f ? kAiNone : -kAiNone;
    return std::fabs(t1) < std::fabs(t2) ? t1 : t2;
}

float TurnRadius(const float p[2], float heading, const float q[2])
{
    const float dx = q[0] - p[0];
    const float dz = q[1] - p[1];
    const float L = dx * dx + dz * dz;
    const float den = dz * std::sin(heading) - dx * std::cos(heading);
    // q on the line of the heading (den 0), or so near it that the circle
    // would not fit in a float: no turn.
    if (L <= 0.0f || std::fabs(static_cast<double>(den)) * kLargestFloat <= std::fabs(static_cast<double>(L)))
        return 0.0f;
    return static_cast<float>(static_cast<double>(L) / (2.0 * den));
}
