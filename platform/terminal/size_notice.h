#pragma once
// What a terminal smaller than 80x25 shows instead of the screen: why, in Polish and English,
// with the size it has now, wrapped and centred to fit.

#include <string>
#include <vector>

namespace terminal {

struct NoticeLine {
  int row;     // 0-based, on the terminal as it is now
  int column;  // 0-based
  std::u32string text;
};

// The lines of the notice for a terminal of `columns` x `rows`; none fall outside it.
std::vector<NoticeLine> SizeNotice(int columns, int rows);

}  // namespace terminal
