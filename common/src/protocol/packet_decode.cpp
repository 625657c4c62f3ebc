// The reading half of Packet's codec, apart from the writing half in mod.cpp: each is one of the
// longest compilations of the project, and two sources let two cores share them.
#include "protocol/codec_impl.hpp"
#include "protocol/mod.hpp"

GILDRAKE_INSTANTIATE_DECODE(common::protocol::Packet)
template common::expected<common::protocol::Packet, common::protocol::DecodeError>
common::protocol::codec_detail::decode<common::protocol::Packet>(std::span<const std::uint8_t>,
                                                                 const std::shared_ptr<const void>*, std::size_t&);
