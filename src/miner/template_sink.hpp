#pragma once

#include <optional>

#include "common/result.hpp"
#include "protowire/protowire.pb.h"

namespace corvane::miner {

// Where the message handler hands block templates: a block to mine, or nothing when the node is
// not synced and its templates are not to be mined.
class TemplateSink {
  public:
    virtual ~TemplateSink() = default;
    virtual Status handle_template(std::optional<protowire::RpcBlock> block) = 0;
};

}  // namespace corvane::miner
