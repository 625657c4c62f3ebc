// The two PvP search queues. The open queue pairs the first two searchers; the ranked queue pairs
// players whose ratings are close, widening the allowed gap the longer a searcher waits. A
// searcher is one connection of one player; the caller keeps a player in at most one queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace server {

struct Searcher {
  std::uint64_t connection = 0;
  std::string pid;
  std::int64_t rating = 0;
  std::chrono::steady_clock::time_point since;
};

enum class QueueKind { Ranked, Open };

// A pair, the earlier searcher first (it takes seat 0).
using SearchPair = std::pair<Searcher, Searcher>;

class SearchQueues {
 public:
  // Keeps each queue ordered by the time the search began.
  void add(QueueKind kind, Searcher searcher);
  // Drops the search of this player, if any; true when there was one.
  bool remove_player(const std::string& pid);
  bool remove_connection(std::uint64_t connection);
  bool searching(std::uint64_t connection) const;

  // The next pair the queue can form now, removed from it.
  std::optional<SearchPair> next_open();
  std::optional<SearchPair> next_ranked(std::chrono::steady_clock::time_point now);

  bool ranked_empty() const { return ranked_.empty(); }
  std::size_t size() const { return ranked_.size() + open_.size(); }

 private:
  std::vector<Searcher> ranked_;  // oldest first
  std::vector<Searcher> open_;    // oldest first
};

// Rating gap the ranked queue allows a searcher who has waited `waited`.
std::int64_t ranked_window(std::chrono::steady_clock::duration waited);

}  // namespace server
