// Search queues and pairing (see search_queues.hpp).
#include "play/search_queues.hpp"

#include <algorithm>
#include <cstdlib>

#include "match/rules.hpp"

namespace server {

std::int64_t ranked_window(std::chrono::steady_clock::duration waited) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
  return rules::kRatedWindowBase + rules::kRatedWindowPerSecond * std::max<std::int64_t>(0, seconds);
}

void SearchQueues::add(QueueKind kind, Searcher searcher) {
  // Kept oldest first: a searcher put back after a failed pairing keeps his place.
  auto& queue = kind == QueueKind::Ranked ? ranked_ : open_;
  const auto at = std::upper_bound(queue.begin(), queue.end(), searcher.since,
                                   [](auto since, const Searcher& s) { return since < s.since; });
  queue.insert(at, std::move(searcher));
}

bool SearchQueues::remove_player(const std::string& pid) {
  const auto before = size();
  std::erase_if(ranked_, [&](const Searcher& s) { return s.pid == pid; });
  std::erase_if(open_, [&](const Searcher& s) { return s.pid == pid; });
  return size() != before;
}

bool SearchQueues::remove_connection(std::uint64_t connection) {
  const auto before = size();
  std::erase_if(ranked_, [&](const Searcher& s) { return s.connection == connection; });
  std::erase_if(open_, [&](const Searcher& s) { return s.connection == connection; });
  return size() != before;
}

bool SearchQueues::searching(std::uint64_t connection) const {
  const auto is = [&](const Searcher& s) { return s.connection == connection; };
  return std::any_of(ranked_.begin(), ranked_.end(), is) ||
         std::any_of(open_.begin(), open_.end(), is);
}

std::optional<SearchPair> SearchQueues::next_open() {
  if (open_.size() < 2) return std::nullopt;
  SearchPair pair{std::move(open_[0]), std::move(open_[1])};
  open_.erase(open_.begin(), open_.begin() + 2);
  return pair;
}

std::optional<SearchPair> SearchQueues::next_ranked(std::chrono::steady_clock::time_point now) {
  // The oldest searcher chooses first; one who finds nobody in his window lets the next choose,
  // so two close newcomers are not held back by an outlier who waits for his window to grow.
  for (std::size_t a = 0; a < ranked_.size(); ++a) {
    const std::int64_t window = ranked_window(now - ranked_[a].since);
    std::optional<std::size_t> best;
    std::int64_t best_gap = 0;
    for (std::size_t b = 0; b < ranked_.size(); ++b) {
      if (b == a) continue;
      const std::int64_t gap = std::llabs(ranked_[a].rating - ranked_[b].rating);
      if (gap > window) continue;
      if (!best || gap < best_gap) {
        best = b;
        best_gap = gap;
      }
    }
    if (!best) continue;
    const std::size_t first = std::min(a, *best), second = std::max(a, *best);
    SearchPair pair{std::move(ranked_[first]), std::move(ranked_[second])};
    ranked_.erase(ranked_.begin() + static_cast<std::ptrdiff_t>(second));
    ranked_.erase(ranked_.begin() + static_cast<std::ptrdiff_t>(first));
    return pair;
  }
  return std::nullopt;
}

}  // namespace server
