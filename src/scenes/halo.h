// The tumbling glow shared by the red sun and the meditation scene: six copies of one quad, each
// turned on top of the last by degrees per unit of the scene's clock about its own axis.
#pragma once

inline constexpr float haloTurn[6][4] = {
    {100.0f, 1.0f, 1.0f, 1.0f},
    {100.0f, -0.75f, 0.5f, 2.0f},
    {100.0f, -2.0f, 0.5f, 0.75f},
    {-29.0f, 0.9f, -0.23f, 0.8f},
    {-80.0f, -0.6f, 0.5f, 2.0f},
    {-52.0f, -1.0f, 3.35f, 0.5f},
};
