// The numbering that makes a grid fill in: a comb covers the grid (its back
// is column 0, its teeth the even rows) and is numbered first, back and
// teeth in turn from the top, then the odd rows. Eliminating the comb, one
// connected piece, joins every node beside it to every other. Shared by the
// benchmark's shapes and the solver's differential tests.
//
//   std::vector<int> number = CombNumbering(side);   // [row * side + column]
//   int node = number[row * side + column];          // 2 .. side * side + 1
#pragma once

#include <vector>

namespace kiv {

inline std::vector<int> CombNumbering(int side) {
  std::vector<int> number(static_cast<std::size_t>(side) * side);
  int next = 2;
  for (int row = 0; row < side; ++row) {
    number[row * side] = next++;
    if (row % 2 == 0) {
      for (int column = 1; column < side; ++column) number[row * side + column] = next++;
    }
  }
  for (int row = 1; row < side; row += 2) {
    for (int column = 1; column < side; ++column) number[row * side + column] = next++;
  }
  return number;
}

}  // namespace kiv
