// Lookups in the decoder's tables of pairs (a form or code, and what it
// stands for).
#pragma once

namespace pickfile {

// The row whose first member is `id`, or nullptr.
template <typename Table, typename Id>
const auto* FindRow(const Table& table, Id id) {
  for (const auto& row : table)
    if (row.first == id)
      return &row;
  return static_cast<decltype(&table[0])>(nullptr);
}

}  // namespace pickfile
