/*
 * Decodes `filePath`, reads the measurement from that file and replies it as JSON; a failing step
 * ends the command.
 */
#include "commands/ci_commands.h"

#include "readers/ci/ci_record.h"

namespace korvane::commands {

Result<std::string> read_ci_record(Args& args, CommandContext&) {
  KORVANE_TRY(std::string path, args.text("filePath"));
  KORVANE_TRY(readers::ci::CiMeasurement m, readers::ci::read_ci_record(path));
  return readers::ci::ci_measurement_json(m);
}

}  // namespace korvane::commands
