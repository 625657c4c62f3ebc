// Market helpers for raw protocol clients: decoding a page of lots and collecting the answer of
// one market packet (everything up to the page, or the error).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/mod.hpp"
#include "raw_client.hpp"

namespace test_support {

// Inflates the compressed bytes and then decodes them as a vector of lots. A failure at either
// step gives nullopt rather than a partial list, so a caller cannot tell a bad compression from a
// bad encoding.
inline std::optional<std::vector<common::MarketLot>> decode_lots(const common::Bytes& compressed) {
  auto plain = common::protocol::inflate(compressed.span());
  if (!plain) return std::nullopt;
  auto lots = common::protocol::decode_value<std::vector<common::MarketLot>>(*plain);
  if (!lots) return std::nullopt;
  return std::move(*lots);
}

// The packets answering one market request, ending with the page or a MarketError.
struct MarketAnswer {
  // Every packet received for the request, in arrival order, including the final page or error
  // packet itself.
  std::vector<common::protocol::Packet> packets;
  // Set only when a compressed page arrived. It stays empty after a timeout, after an error, or
  // when the page could not be decoded.
  std::optional<std::vector<common::MarketLot>> page;
  std::optional<common::MarketError> error;

  // Counts the packets holding variant T; for example, two matching packets among three gives 2.
  template <class T>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& p : packets) n += p.is<T>() ? 1 : 0;
    return n;
  }
};

inline MarketAnswer market_answer(RawClient& client, std::chrono::milliseconds timeout = 5s) {
  using Packet = common::protocol::Packet;
  MarketAnswer answer;
  // One deadline covers all receives, so a steady stream of other packets cannot stretch the wait
  // past `timeout`.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, no receive is attempted and the loop ends as if nothing had
    // arrived.
    auto p = left.count() > 0 ? client.receive(left) : std::nullopt;
    if (!p) {
      ADD_FAILURE() << "no market answer";
      return answer;
    }
    answer.packets.push_back(*p);
    // A page ends the answer. If it cannot be decoded, a non-fatal failure is recorded and `page`
    // is left empty.
    if (auto* page = p->get_if<Packet::MarketResponseCompressed>()) {
      answer.page = decode_lots(page->value);
      EXPECT_TRUE(answer.page.has_value()) << "undecodable market page";
      return answer;
    }
    if (auto* e = p->get_if<Packet::MarketError>()) {
      answer.error = e->value;
      return answer;
    }
  }
}

// Only sort, direction and page are set; every other filter field keeps its default.
inline common::MarketFilter market_filter(common::MarketSort sort, common::SortDirection dir,
                                          std::uint64_t page = 0) {
  common::MarketFilter f;
  f.sort = sort;
  f.dir = dir;
  f.page = page;
  return f;
}

// Takes price before quantity, while item_offer takes quantity before price. Both build the
// message in the order entry, price, quantity, hours.
inline common::SellRequestMessage card_offer(const std::string& id, common::Rarity rarity,
                                             std::int64_t price, std::uint64_t hours = 6,
                                             std::uint64_t q = 1) {
  return common::SellRequestMessage{common::MarketEntry::Card{common::Id(id), rarity}, price, q,
                                    hours};
}

inline common::SellRequestMessage item_offer(const std::string& id, std::uint64_t q,
                                             std::int64_t price, std::uint64_t hours = 6) {
  return common::SellRequestMessage{common::MarketEntry::Item{common::Id(id)}, price, q, hours};
}

}  // namespace test_support
