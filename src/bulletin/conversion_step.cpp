#include "bulletin/conversion_step.h"

#include "fileio/text_line_writer.h"
#include "run/stage_failure.h"

namespace mossbell {

void runCommand(platform::ProcessRunner& processes, std::string_view program,
                std::string_view path) {
  Text commandLine = joinText({program, " ", path});
  if (commandLine.size() > maxCommandLength) throw StageFailure();
  if (!processes.runWithPath(program, path).ok()) throw StageFailure();
}

void runConversionStep(platform::FileSystem& files, platform::ProcessRunner& processes,
                       const BulletinSettings& settings) {
  Text bulletinPath = joinText({settings.bulletinBase, ".ans"});
  Text sourcePath = joinText({settings.bulletinBase, ".mec"});
  runCommand(processes, "ansi2mec", bulletinPath);
  TextLineWriter source(files);
  source.openAppend(sourcePath);
  source.writeLine("");
  source.writeLine(appendedLine);
  source.close();
  runCommand(processes, "mecca", sourcePath);
}

}  // namespace mossbell
