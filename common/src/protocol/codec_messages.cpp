// The codec of the protocol's messages, apart from the shared data model in codec.cpp: the
// instantiations are most of the codec's compile time, and two sources let two cores share them.
#include "protocol/codec.hpp"
#include "protocol/codec_impl.hpp"

GILDRAKE_INSTANTIATE_CODEC(common::ChatMessage)
GILDRAKE_INSTANTIATE_CODEC(common::GameNextTurnMessage)
GILDRAKE_INSTANTIATE_CODEC(common::GamePlayerBidMessage)
GILDRAKE_INSTANTIATE_CODEC(common::GameFoundMessage)
GILDRAKE_INSTANTIATE_CODEC(common::GameStartedMessage)
GILDRAKE_INSTANTIATE_CODEC(common::CardCollection)
GILDRAKE_INSTANTIATE_CODEC(common::GameRoundStartMessage)
GILDRAKE_INSTANTIATE_CODEC(common::GameFinishedMessage)
GILDRAKE_INSTANTIATE_CODEC(common::AssetsFile)
GILDRAKE_INSTANTIATE_CODEC(common::InitRequestMessage)
GILDRAKE_INSTANTIATE_CODEC(common::InitResponseMessage)
GILDRAKE_INSTANTIATE_CODEC(common::HandshakeMessage)
GILDRAKE_INSTANTIATE_CODEC(common::ServerSettingsMessage)
