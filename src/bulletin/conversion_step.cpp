#include "bulletin/conversion_step.h"

#include "core/stage_failure.h"

namespace mossbell {

Text handedOver(std::string_view path, const platform::SystemConventions& system) {
  if (path.empty() || path.front() != '-') return Text(path);
  return joinText({".", system.separators.substr(0, 1), path});
}

namespace {

// Fails when the command line `program` + space + `path` is too long.
void checkFits(std::string_view program, std::string_view path) {
  Text commandLine = joinText({program, " ", path});
  if (commandLine.size() > maxCommandLength) throw StageFailure();
}

}  // namespace

void runCommand(platform::ProcessRunner& processes, std::string_view program,
                std::string_view path) {
  checkFits(program, path);
  Text argument = handedOver(path, platform::systemConventions());
  if (!processes.runWithPath(program, argument).ok()) throw StageFailure();
}

void runConversionStep(platform::FileSystem& files, platform::ProcessRunner& processes,
                       const BulletinSettings& settings, LateClose& late) {
  Text bulletin = bulletinPath(settings.bulletinBase);
  Text source = sourcePath(settings.bulletinBase);
  // The converter's output is judged (and made when missing) by the run's
  // own rules before the converter may write it; nothing stays open while
  // the converter runs.
  checkFits(converterProgram, bulletin);
  platform::SystemConventions system = platform::systemConventions();
  if (!platform::interpreterTakesLiterally(bulletin, system)) throw StageFailure();
  TextLineWriter probe(files, late);
  probe.openAppend(source);
  probe.close();
  runCommand(processes, converterProgram, bulletin);
  TextLineWriter writer(files, late);
  writer.openAppend(source);
  writer.writeLine("");
  writer.writeLine(appendedLine);
  writer.close();
  runCommand(processes, compilerProgram, source);
}

}  // namespace mossbell
