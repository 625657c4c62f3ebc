// The client's nine named GLSL 330 programs: one shared vertex shader, a fragment shader per
// effect, and for each the uniforms the drawing code may set. Compiled once at start-up into the
// Renderer's shaders map; begin_shader / begin_shader_with (renderer.hpp) switch to them by name.
#pragma once

#include <span>
#include <string_view>

#include "renderer/renderer.hpp"

namespace client::shaders {

struct ProgramSource {
  std::string_view name;
  std::string_view fragment;
  std::span<const std::string_view> uniforms;  // besides "tex"
};

std::string_view vertex_source();

// The nine programs in load order.
std::span<const ProgramSource> programs();

// Compiles every program and records its uniform locations ("tex" last). A program that does not
// compile ends the program with "shader {} error".
void load_shaders(renderer::Renderer& renderer);

}  // namespace client::shaders
