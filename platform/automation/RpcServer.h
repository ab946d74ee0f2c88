// The session of one automation object: reads message lines, answers each in order, one line per
// answer, and ends at the end of input, when a handler asks for it, or when the client stops reading.
// The output carries the protocol alone.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

#include "platform/automation/LineReader.h"
#include "platform/automation/RpcDispatcher.h"

class RpcServer {
  public:
    // Terminated: a termination signal ended a session on an event loop; Run itself never answers it.
    enum class EndReason { EndOfInput, Requested, OutputClosed, Terminated };

    RpcServer(RpcDispatcher& dispatcher, std::istream& in, std::ostream& out,
              std::size_t maxLineSize = LineReader::kMaxLineSize);

    EndReason Run();

  private:
    bool Send(const std::string& reply);

    RpcDispatcher& dispatcher_;
    LineReader reader_;
    std::ostream& out_;
    std::size_t maxLineSize_;
};
