// Rectangle collision tests and colour alpha helpers, with raylib's edge rules.
#include "raylib.h"

extern "C" {

// The test is half-open, so the right and bottom edges are outside. For rec {0, 0, 10, 10}, the
// point (10, 5) gives false.
bool CheckCollisionPointRec(Vector2 point, Rectangle rec) {
  return point.x >= rec.x && point.x < rec.x + rec.width && point.y >= rec.y && point.y < rec.y + rec.height;
}

// The comparisons are strict, so rectangles that only share an edge do not collide.
bool CheckCollisionRecs(Rectangle rec1, Rectangle rec2) {
  return rec1.x < rec2.x + rec2.width && rec1.x + rec1.width > rec2.x && rec1.y < rec2.y + rec2.height &&
         rec1.y + rec1.height > rec2.y;
}

Rectangle GetCollisionRec(Rectangle rec1, Rectangle rec2) {
  const float left = rec1.x > rec2.x ? rec1.x : rec2.x;
  const float right1 = rec1.x + rec1.width;
  const float right2 = rec2.x + rec2.width;
  const float right = right1 < right2 ? right1 : right2;
  const float top = rec1.y > rec2.y ? rec1.y : rec2.y;
  const float bottom1 = rec1.y + rec1.height;
  const float bottom2 = rec2.y + rec2.height;
  const float bottom = bottom1 < bottom2 ? bottom1 : bottom2;
  // When the overlap is empty or only an edge, the result is an all-zero rectangle.
  if (left < right && top < bottom) return Rectangle{left, top, right - left, bottom - top};
  return Rectangle{0.0f, 0.0f, 0.0f, 0.0f};
}

Color Fade(Color color, float alpha) { return ColorAlpha(color, alpha); }

Color ColorAlpha(Color color, float alpha) {
  if (alpha < 0.0f) alpha = 0.0f;
  else if (alpha > 1.0f) alpha = 1.0f;
  // The conversion truncates: alpha 0.5 gives 127.5, stored as 127. Alpha is clamped to 0..1
  // first.
  color.a = static_cast<unsigned char>(255.0f * alpha);
  return color;
}

bool ColorIsEqual(Color col1, Color col2) {
  return col1.r == col2.r && col1.g == col2.g && col1.b == col2.b && col1.a == col2.a;
}

}  // extern "C"
