#include "platform/dos/start/open_line.h"

#include <algorithm>
#include <string>

#include "platform/dos/start/descriptor_room.h"
#include "platform/line/host_serial_line.h"
#include "platform/line/line_start.h"
#include "platform/line/loopback_plug.h"
#include "platform/line/no_line.h"
#include "platform/line/remote_line.h"

namespace dos {

platform::Result<std::unique_ptr<line::Line>> OpenLine(const LineChoice& choice,
                                                       const line::TtyAdmission& admission) {
  using Opened = std::unique_ptr<line::Line>;
  switch (choice.kind) {
    case LineKind::kLoopback:
      return Opened(std::make_unique<line::LoopbackPlug>());
    case LineKind::kNone:
      return Opened(std::make_unique<line::NoLine>());
    case LineKind::kRemote: {
      auto remote = line::RemoteLine::Open(choice.remote);
      if (!remote) return remote.Refused();
      return Opened(std::move(remote).Value());
    }
    case LineKind::kDevice:
      break;
  }
  auto device = line::HostSerialLine::Open(choice.device, {.admission = admission});
  if (!device) return device.Refused();
  return Opened(std::move(device).Value());
}

platform::Result<std::vector<std::unique_ptr<line::Line>>> OpenLines(
    std::span<const LineChoice> choices, waiting::Wait& wait) {
  // Devices and remote lines hold a descriptor each for the whole run.
  const auto holding = std::count_if(choices.begin(), choices.end(), [](const LineChoice& choice) {
    return choice.kind == LineKind::kDevice || choice.kind == LineKind::kRemote;
  });
  if (auto room = MakeRoomForLines(static_cast<std::size_t>(holding)); !room) {
    return room.Refused();
  }
  // Read for each line, a start of hundreds of them would read every process's stat as many
  // times over.
  line::TtyAdmission admission;
  admission.holders = std::make_shared<const line::TerminalHolders>(line::TerminalHolders::Read());
  std::vector<std::unique_ptr<line::Line>> lines;
  std::vector<line::Line*> starting;
  for (const LineChoice& choice : choices) {
    auto opened = OpenLine(choice, admission);
    if (!opened) return opened.Refused();
    lines.push_back(std::move(opened).Value());
    starting.push_back(lines.back().get());
  }
  if (auto started = line::FinishStarts(starting, wait); !started) {
    return started.Refused();
  }
  return lines;
}

}  // namespace dos
