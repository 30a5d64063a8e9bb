#include "bulletin/conversion_step.h"

#include "core/stage_failure.h"

namespace mossbell {

void runCommand(platform::ProcessRunner& processes, std::string_view program,
                std::string_view path) {
  Text commandLine = joinText({program, " ", path});
  if (commandLine.size() > maxCommandLength) throw StageFailure();
  if (!processes.runWithPath(program, path).ok()) throw StageFailure();
}

void runConversionStep(platform::FileSystem& files, platform::ProcessRunner& processes,
                       const BulletinSettings& settings, LateClose& late) {
  Text bulletin = bulletinPath(settings.bulletinBase);
  Text source = sourcePath(settings.bulletinBase);
  runCommand(processes, converterProgram, bulletin);
  TextLineWriter writer(files, late);
  writer.openAppend(source);
  writer.writeLine("");
  writer.writeLine(appendedLine);
  writer.close();
  runCommand(processes, compilerProgram, source);
}

}  // namespace mossbell
