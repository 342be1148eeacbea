// Directives that connect a run with files: INCBIN and its Hobeta and TR-DOS
// variants, OUTPUT with FPOS and SIZE, EXECUTE and END, and the file-name
// rules they share (a bare name is a dropbox entry, a name with a folder a
// file on disk, relative to the source file's folder). The handler of a
// statement without a directive word (a macro or structure call) ends it.
#include "assembler/calculator.h"
#include "assembler/directivearguments.h"
#include "assembler/directives.h"
#include "assembler/filedropbox.h"
#include "assembler/listassembler.h"
#include "assembler/sourcelexing.h"
#include "assembler/structurelist.h"
#include "assembler/z80calculator.h"
#include "assembler/z80encoder.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/disks/trdosfiles.h"
#include "model/disks/trdimage.h"
#include "model/spectrumfile.h"

#include <algorithm>
#include <filesystem>

namespace {

bool definesmacroorstruct(const Tstructurelist& structures)
{
    return structures.kindcount(sk_macro) > 0 || structures.kindcount(sk_struct) > 0;
}

constexpr int64_t maxincludedsize = 16 * 1024 * 1024;

bool hasdriveletter(const std::string& name)
{
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

} // namespace

void Tz80listassembler::evaluatefilename(std::string& name)
{
    name = trim(name);
    escapesenabled = false;
    if (calculator->calculate(*operators, name) == 0 && calculator->count() == 1 &&
        calculator->gettoken(0)->kind() == tk_string)
        name = calculator->gettoken(0)->gettext();
    escapesenabled = true;
}

namespace {

// A disk name as this run reads it, in the file system's form: "\"
// separates folders too, and a relative name is taken in the source file's
// folder. Empty for a name that cannot be a path here (a drive letter).
std::string diskpath(const std::string& name, const std::string& folder)
{
    if (hasdriveletter(name))
        return {};
    std::string path = systemfilename(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (!path.empty() && path[0] != '/' && !folder.empty())
        path = folder + path;
    return resolvediskpath(path);
}

} // namespace

const TMemoryStream* Tz80listassembler::openfileitem(const std::string& name, bool mustexist,
                                                     std::unique_ptr<TFileItem>& owned)
{
    owned.reset();
    if (!dropbox || name.empty())
        return nullptr;
    if (!hasfolder(name))
        return dropbox->findfile(name);
    const std::string path = diskpath(name, sourcefolder());
    std::error_code error;
    if (path.empty() || (mustexist && !std::filesystem::is_regular_file(path, error)))
        return nullptr;
    owned = std::make_unique<TFileItem>(dropbox, path);
    return owned.get();
}

Tasmerror Tz80listassembler::doincbin(const Tdirectivecall& call)
{
    const Tdirectiveid id = call.row.id;
    const std::string& text = call.operands;
    const int n = countparameters(text);
    // INCTRD names the file inside the image before offset and length.
    const int maximum = id == di_inctrd ? 4 : 3;
    if (n < 1 || n > maximum)
        return ae_syntax;
    std::string name = getparameter(text, 1);
    evaluatefilename(name);
    if (holdslostcharacter(name))
        return ae_unheldname;
    const int offsetat = id == di_inctrd ? 3 : 2, lengthat = offsetat + 1;
    int32_t offset = 0, length = -1;
    if (n >= offsetat && !getparameter(text, offsetat).empty())
        if (const Tasmerror error = evaluateinteger(getparameter(text, offsetat), offset))
            return error;
    if (n == lengthat && !getparameter(text, lengthat).empty())
        if (const Tasmerror error = evaluateinteger(getparameter(text, lengthat), length))
            return error;

    // A disk file of 16 MiB or more is refused before it is read whole.
    if (dropbox && hasfolder(name)) {
        const std::string path = diskpath(name, sourcefolder());
        std::error_code error;
        if (!path.empty() && std::filesystem::is_regular_file(path, error)) {
            const auto size = std::filesystem::file_size(path, error);
            if (!error && size >= static_cast<uintmax_t>(maxincludedsize))
                return ae_filetoobig;
        } else if (!path.empty() && std::filesystem::exists(path, error)) {
            // Never opened: a pipe would wait for a writer, a device not end.
            return ae_notafile;
        }
    }
    std::unique_ptr<TFileItem> owned;
    const TMemoryStream* item = openfileitem(name, true, owned);
    if (!item)
        return ae_filenotfound;
    const int64_t size = static_cast<int64_t>(item->size());
    // Read anew at every turn of a loop: work the statement's text does not show.
    addprogresswork(size >> 12);
    if (size == 0)
        return ae_fileempty;
    if (size >= maxincludedsize)
        return ae_filetoobig;

    std::string taken;
    if (id == di_incbin) {
        taken = item->bytes();
    } else if (id == di_inchob) {
        TSpectrumFile file;
        TMemoryStream stream(item->bytes());
        if (readhobetafile(false, "", file, stream, "", size, false) != dr_ok || file.getblockcount() != 2)
            return ae_hobetaerror;
        TMemoryStream out;
        int type = 0;
        std::string params;
        int32_t pause = 0;
        if (file.writeblockdata(1, type, params, pause, out) < 1)
            return ae_hobetaerror;
        taken = out.bytes();
    } else {
        std::string inner = getparameter(text, 2);
        evaluatefilename(inner);
        TSpectrumFile file;
        TMemoryStream stream(item->bytes());
        if (readtrdimage(file, stream, "", size, false, nullptr) != dr_ok || !file.diskimage())
            return ae_filereaderror;
        const Tcommondiskimage* image = file.diskimage();
        const TTRDFile* found = nullptr;
        for (int32_t k = 0; k < image->getcount() && !found; ++k) {
            const auto* trd = dynamic_cast<const TTRDFile*>(image->getfile(k));
            if (trd && sametext(trim(std::string_view(trd->entryrecord).substr(0, 8)), trim(inner)))
                found = trd;
        }
        if (!found || found->status != dfs_intact)
            return ae_filereaderror;
        taken = found->body;
    }
    const int64_t total = static_cast<int64_t>(taken.size());
    if (total == 0)
        return ae_fileempty;
    if (offset > total)
        return ae_invalidoffset;
    if (length > total - offset)
        return ae_invalidlength;
    const int64_t from = std::max<int64_t>(offset, 0);
    int64_t count = total - from;
    if (length >= 0)
        count = std::min<int64_t>(length, count);
    codebytes = taken.substr(static_cast<size_t>(from), static_cast<size_t>(count));
    return ae_ok;
}

Tasmerror Tz80listassembler::dooutput(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    if (blockediting)
        return ae_blockediting;
    const int n = countparameters(text);
    Toutputmode mode = om_truncate;
    if (n == 2) {
        const std::string m = uppercase(trim(getparameter(text, 2)));
        if (m == "T")
            mode = om_truncate;
        else if (m == "R")
            mode = om_rewrite;
        else if (m == "A")
            mode = om_append;
        else
            return ae_syntax;
    } else if (n != 1) {
        return ae_syntax;
    }
    std::string name = getparameter(text, 1);
    evaluatefilename(name);
    if (name.empty())
        return ae_syntax;
    if (holdslostcharacter(name))
        return ae_unheldname;
    if (hasfolder(name)) {
        name = diskpath(name, sourcefolder());
        if (name.empty())
            return ae_filewriteerror;
        // R and A build on what the file holds: one that is there but cannot
        // be read must not be replaced by the run's bytes alone.
        std::error_code error;
        std::string content;
        if (mode != om_truncate && std::filesystem::exists(name, error) &&
            (!std::filesystem::is_regular_file(name, error) || !readwholefile(name, content)))
            return ae_filereaderror;
    }
    return structures->pushoutput(name, mode, pass == 2 ? dropbox : nullptr) ? ae_ok : ae_toomanyopen;
}

Tasmerror Tz80listassembler::setoutput(const std::string& text, bool (Toutputentry::*set)(int64_t))
{
    int32_t value = 0;
    if (const Tasmerror error = evaluatedword(text, value))
        return error;
    Toutputentry* output = structures->findoutput();
    if (!output)
        return ae_nooutputfile;
    return (output->*set)(value) ? ae_ok : ae_filetoobig;
}

Tasmerror Tz80listassembler::dofpos(const Tdirectivecall& call) { return setoutput(call.operands, &Toutputentry::seek); }

Tasmerror Tz80listassembler::dosize(const Tdirectivecall& call) { return setoutput(call.operands, &Toutputentry::extend); }

Tasmerror Tz80listassembler::doexecute(const Tdirectivecall& call)
{
    const std::string& text = call.operands;
    if (countparameters(text) != 1 || !OnExecute)
        return ae_syntax;
    std::string name = getparameter(text, 1);
    evaluatefilename(name);
    if (holdslostcharacter(name))
        return ae_unheldname;
    // A disk name is handed on as the path this run resolved, so a relative
    // name means the source file's folder, not the program's current one.
    if (hasfolder(name)) {
        const std::string path = diskpath(name, sourcefolder());
        if (!path.empty())
            name = path;
    }
    // Run once the whole run has succeeded and its OUTPUT files are saved.
    if (pass == 2)
        executequeue.push_back(name);
    return ae_ok;
}

Tasmerror Tz80listassembler::doend(const Tdirectivecall&)
{
    endreached = true;
    return ae_ok;
}

bool Tz80listassembler::maycalldefinition(std::string_view text) const
{
    if (!definesmacroorstruct(*structures))
        return false;
    if (text.empty() || !isidentifierstart(text[0]))
        return true;
    const std::string_view name = identifierrun(text, 0);
    return structures->maynamecall(name) && (structures->namesmacro(name) || structures->findstruct(name));
}

Tasmerror Tz80listassembler::callmacroorstruct(const Tdirectivecall& call)
{
    const std::string_view t = trimview(call.statement);
    if (t.empty())
        return ae_ok;
    // Every instruction comes here. With no macro and no structure defined,
    // a text that starts with a name calls neither: the answer both calls
    // would give after cutting the text apart.
    // Nor does a name that no macro and no structure has: an instruction,
    // mostly, which is not cut apart and counted for that answer.
    // The step asked already for the text it hands to the assembler (the
    // same first word: one that starts the text keeps its place when the
    // text is trimmed).
    if (isidentifierstart(t[0]) && !(&call.statement == calltext_ ? calltextmaycall_ : maycalldefinition(t)))
        return ae_nodirective;
    Tasmerror result = callmacro(call);
    if (result != ae_nodirective) {
        call.id = di_macrocall;
        return result;
    }
    result = callstruct(call);
    if (result != ae_nodirective)
        call.id = di_structcall;
    return result;
}
