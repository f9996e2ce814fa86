#pragma once

// Camera modes: 0 the rider's view, 1 onboard front, 2 and 3 trailing
// views, 4 trackside television, 5 free view near the target, 6 onboard
// rear, 7 the start-grid sweep, 8 the fixed view of the pit box after the
// finish. The race's camera (race/race_camera.h) films them; the bikes'
// race timing switches between them through the race's hooks, and the race
// context keeps the mode shown and the player's chosen one.
inline constexpr int kCameraOnboard = 0;
inline constexpr int kCameraFront = 1;
inline constexpr int kCameraTrailClose = 2;
inline constexpr int kCameraChase = 3;
inline constexpr int kCameraTelevision = 4;
inline constexpr int kCameraFree = 5;
inline constexpr int kCameraRear = 6;
inline constexpr int kCameraStart = 7;
inline constexpr int kCameraPitBox = 8;
inline constexpr int kCameraModes = 9;
