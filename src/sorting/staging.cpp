// Staging copies of the output files of one sorting command.
#include "sorting/staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/paths.h"
#include "core/schema.h"
#include "platform/files/replace_file.h"

namespace orvx::sorting {
namespace {

std::string errnoText() { return std::strerror(errno); }

bool copyBytes(const std::string& from, int toFd) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const bool ok = platform::files::copyAll(in, toFd);
    ::close(in);
    return ok;
}

}  // namespace

// A link named as the file itself stays a link, which stage() refuses.
std::string sameOutputFile(const std::string& target) {
    std::string folder, base;
    core::splitOutputPath(target, folder, base);
    const std::string resolved = base.empty() ? "" : realPath(folder);
    if (resolved.empty()) return target;
    return resolved == "/" ? "/" + base : resolved + "/" + base;
}

StagingArea::~StagingArea() { discard(); }

StagingArea::Entry& StagingArea::entry(const std::string& target) {
    return const_cast<Entry&>(std::as_const(*this).entry(target));
}

const StagingArea::Entry& StagingArea::entry(const std::string& target) const {
    auto it = entries_.find(sameOutputFile(target));
    if (it == entries_.end()) throw Error(kErrNotStaged, target + " の出力準備ができていません。");
    return it->second;
}

const std::string& StagingArea::stage(const std::string& spelled, OutputKind kind) {
    // Formats that name one file in different ways share its staging copy.
    const std::string target = sameOutputFile(spelled);
    auto it = entries_.find(target);
    if (it != entries_.end()) return it->second.staging;

    if (target.empty()) throw Error(kErrNoOutputName, "出力ファイル名が指定されていません。");
    std::string folder, base;
    core::splitOutputPath(target, folder, base);
    // The folder is in use before the copy exists, so the clean-up at the
    // next open of the data store never takes it for a killed command's.
    if (!folders_.count(folder))
        folders_.emplace(folder, std::make_unique<core::OutputFolderUse>(folder));
    // An output of an earlier command still waiting for this target reaches
    // it first, so the copy holds it and this command's lines come after.
    if (db_)
        for (const std::string& text : core::completePendingOutputsFor(*db_, target))
            if (tell_) tell_(target, text);

    Entry e;
    e.kind = kind;
    e.origin = core::targetStateOf(target);
    e.folder = core::targetStateOf(folder);
    struct stat st {};
    bool existing = false;
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            throw Error(kErrNotAFile, spelled + " はファイルではないため出力できません。");
        existing = true;
    } else if (errno != ENOENT) {
        throw Error(kErrTargetUnreadable, spelled + " を開けません。(" + errnoText() + ")");
    }

    // The copy sits beside the target, so that putting it in place is one
    // rename; its name ends with the target's name (its digest for a name
    // too long for that), keeping the extension. Its name carries the data
    // store's identity: another installation writing into this folder
    // leaves it alone.
    std::string tmpl =
        core::stagingCopyTemplate(target, db_ ? core::outputStoreId(*db_) : "", kind);
    const std::size_t suffix = tmpl.size() - tmpl.rfind("XXXXXX") - 6;
    int fd = ::mkstemps(tmpl.data(), static_cast<int>(suffix));
    if (fd < 0) throw Error(kErrStagingWrite, spelled + " に書き込めません。(" + errnoText() + ")");
    // The copy becomes the output: it has the mode of the operator's file.
    bool ok =
        ::fchmod(fd, platform::files::fileMode(target, platform::files::Owner::Operator)) == 0;
    if (existing) ok = ok && copyBytes(target, fd);
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(tmpl.c_str());
        throw Error(kErrStagingCopy, spelled + " を複製できません。(" + errnoText() + ")");
    }
    e.staging = tmpl;
    e.exists = existing;
    return entries_.emplace(target, std::move(e)).first->second.staging;
}

bool StagingArea::exists(const std::string& target) const {
    auto it = entries_.find(sameOutputFile(target));
    return it != entries_.end() && it->second.exists;
}

bool StagingArea::written(const std::string& target) const {
    auto it = entries_.find(sameOutputFile(target));
    return it != entries_.end() && it->second.written;
}

void StagingArea::checkReplaceable(const std::string& target) const {
    const Entry& e = entry(target);
    if (e.exists && !isReplaceableOutput(e.staging, e.kind))
        throw Error(kErrNotOutputFile, target + " は出力ファイルではないため削除できません。");
}

void StagingArea::markWritten(const std::string& target, const core::NewPart& part) {
    Entry& e = entry(target);
    e.exists = true;
    e.written = true;
    for (const auto& p : e.parts)
        if (p.sheet == part.sheet) return;
    e.parts.push_back(part);
}

std::vector<core::PendingOutput> StagingArea::publications() const {
    std::vector<core::PendingOutput> out;
    for (const auto& [target, e] : entries_)
        if (e.written) out.push_back(e.pending(target));
    return out;
}

void StagingArea::prepareCommit(platform::db::Database& db) {
    const std::vector<core::PendingOutput> outputs = publications();
    for (const auto& p : outputs)
        if (!core::syncOutputFile(p.staged))
            throw Error(kErrStagingSync, p.target + " に書き込めません。(" + errnoText() + ")");
    core::recordPendingOutputs(db, outputs);
}

std::vector<StagingArea::Unpublished> StagingArea::publish(platform::db::Database* db) {
    std::vector<Unpublished> failed;
    std::vector<std::string> done;
    for (auto& [target, e] : entries_) {
        if (e.written) {
            const core::PendingOutput output = e.pending(target);
            const core::OutputPlacement placed = core::putOutputInPlace(output, false);
            if (placed.done())
                done.push_back(e.staging);
            else
                failed.push_back({target, core::notPlacedText(output, placed)});
        } else {
            ::unlink(e.staging.c_str());
        }
    }
    if (db) core::forgetPendingOutputs(*db, done);
    entries_.clear();
    folders_.clear();
    return failed;
}

void StagingArea::discard() {
    for (auto& [target, e] : entries_) ::unlink(e.staging.c_str());
    entries_.clear();
    folders_.clear();
}

}  // namespace orvx::sorting
