#include "app/ItemProgram.h"

#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "app/AlarmNotifier.h"
#include "app/GlobalState.h"
#include "app/ProcessLauncher.h"

namespace vel {

namespace {

// The opener of documents by their type, looked for along PATH.
constexpr const char* kDocumentOpener = "xdg-open";

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The message shown when a program cannot be started, by errno.
std::string ProgramFailureText(int code) {
    switch (code) {
    case E2BIG: return SpawnFailureText("プログラムの指定が長すぎます", code);
    case EINVAL: return SpawnFailureText("指定のプログラムを実行できません", code);
    case ENOENT: return SpawnFailureText("指定のプログラムまたはファイルが見つかりません", code);
    case ENOMEM: return SpawnFailureText("メモリ不足のため指定のプログラムを実行できません", code);
    default: return "指定のプログラムが実行できません (" + std::to_string(code) + ")";
    }
}

}  // namespace

std::string LongPathForm(const std::string& path) {
    if (path.empty()) return path;
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : path;
}

void RunItemProgram(GlobalState& state, ProcessLauncher& launcher, const ScheduleItem& item) {
    std::string programText = item.Execute;
    std::vector<std::string> fileArgument;
    if (const auto at = programText.find('@'); at != std::string::npos) {
        fileArgument.push_back(LongPathForm(programText.substr(at + 1)));
        programText.erase(at);
    }
    const std::string program = LongPathForm(programText);
    std::vector<std::string> argv{FileNameOf(program)};
    argv.insert(argv.end(), fileArgument.begin(), fileArgument.end());

    const int result = launcher.Spawn(program, argv);
    if (result == 0) return;
    // A file without execute permission (EACCES) or in no program format
    // (ENOEXEC) is a document: open it with the desktop's chosen program.
    if (result == EACCES || result == ENOEXEC) {
        launcher.SpawnFromPath(kDocumentOpener, {kDocumentOpener, program});
        return;
    }
    state.Ui->ShowMessage(ProgramFailureText(result));
}

}  // namespace vel
