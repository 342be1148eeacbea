// The save dispatch: from a file name to the writer of its type, with the
// checks every save shares.
#include "model/savedispatch.h"

#include "common/memorystream.h"
#include "common/messages.h"
#include "common/utility.h"
#include "model/filledtable.h"
#include "model/filetypes.h"
#include "model/spectrumfile.h"

#include <new>
#include <stdexcept>

const std::string_view saveresultmessages[saveresultcount] = {
    "",
    "Could not save the file: not enough memory!",
    "Could not save unsupported file format!",
    "Nothing was saved: %s cannot hold any of the blocks.",
};
static_assert(std::size(saveresultmessages) == -save_nothingkept + 1);

std::string refusedblocktext(const TSpectrumFile& file, std::string_view reason, const Trefusedrecord& refused)
{
    std::string text(reason);
    if (text.empty() || refused.index < 0 || refused.index >= file.getblockcount())
        return text;
    text += "\r\nBlock " + file.getblocknumbertext(refused.index) + ": " + trim(file.getblockname(refused.index));
    if (!refused.value.empty())
        text += " (" + refused.value + ")";
    return text;
}

std::string Tresulttexts::of(int code) const
{
    if (code <= 0 || code >= count || code == silent)
        return {};
    if (text)
        return text(code);
    return size_t(code) < table.size() ? std::string(table[size_t(code)]) : std::string();
}

void Twritertable::add(filetype type, Twriterfunction writer, Tresulttexts texts)
{
    if (type < filetypecount)
        rows_[type] = Twriterrow{writer, texts};
}

const Twriterrow& Twritertable::row(int type) const
{
    static const Twriterrow none;
    if (type <= ft_none || type >= filetypecount)
        return none;
    return rows_[size_t(type)];
}

Twriterfunction Twritertable::find(int type) const
{
    return row(type).writer;
}

int Twritertable::count() const
{
    int n = 0;
    for (const Twriterrow& row : rows_)
        n += row.writer != nullptr;
    return n;
}

const Twritertable& writertable()
{
    return filledonfirstuse(registerformatwriters);
}

int runwriter(Twriterfunction writer, Twriterarguments& arguments)
{
    if (!writer)
        return save_unsupported;
    // As with the readers, only running out of memory is caught (a record
    // can ask for more than there is or than a string can hold); any other
    // exception is a fault in a writer.
    try {
        return writer(arguments);
    } catch (const std::bad_alloc&) {
        return save_failed;
    } catch (const std::length_error&) {
        return save_failed;
    }
}

bool isdatarecord(const TSpectrumFile& file, int index)
{
    // A pure tone, a signal level or a POKE holds no bytes and is content
    // all the same; only the records that describe the file it was read
    // from are not, and a record of no kind unless it carries bytes (a meta
    // file may store one).
    const int type = file.getblocktype(index);
    if (type == noblock)
        return file.getblockdata(index) != nullptr;
    return type != commonversioninfo && type != commonfiletypeinfo && type != commonfileinfo;
}

namespace {

// Passes everything on to the sink in force and notes whether a message
// was shown, so that a writer's own message is not shown twice.
class Tnotingsink final : public TMessageSink {
public:
    explicit Tnotingsink(TMessageSink& next) : next_(next) {}
    void showmessage(const std::string& text, Tmessagekind kind, const std::string& caption) override
    {
        shown = true;
        next_.showmessage(text, kind, caption);
    }
    Tquestionanswer askquestion(const std::string& text, Tquestionbuttons buttons, Tquestionanswer defaultanswer,
                                const std::string& caption) override
    {
        return next_.askquestion(text, buttons, defaultanswer, caption);
    }
    bool shown = false;

private:
    TMessageSink& next_;
};

// A writer's run on a stream of its own: its code, what it passed over and
// the bytes it wrote.
struct Trun {
    int code = save_ok;
    bool skipped = false;
    std::vector<int> skippedrecords;
    std::string message, note;
    Trefusedrecord refused;
    TMemoryStream out;
};

void runrow(const Twriterrow& row, filetype type, const Twriterarguments& arguments, Trun& run)
{
    Twriterarguments own(arguments.file, run.out);
    own.showmessages = arguments.showmessages;
    own.progress = arguments.progress;
    own.type = type;
    run.code = runwriter(row.writer, own);
    run.skipped = own.skipped;
    run.skippedrecords = std::move(own.skippedrecords);
    run.message = std::move(own.message);
    run.note = std::move(own.note);
    run.refused = std::move(own.refused);
}

// True when the document has data records and every one of them was passed over.
bool keepsnone(const TSpectrumFile& file, const std::vector<int>& skippedrecords)
{
    std::vector<bool> skipped(size_t(file.getblockcount()), false);
    for (int index : skippedrecords)
        if (index >= 0 && index < file.getblockcount())
            skipped[size_t(index)] = true;
    bool anydata = false;
    for (int i = 0; i < file.getblockcount(); ++i)
        if (isdatarecord(file, i)) {
            if (!skipped[size_t(i)])
                return false;
            anydata = true;
        }
    return anydata;
}

// The types whose writers would keep some of the document's data records,
// tried quietly: no message shown, every question given its default answer.
std::vector<int> typesthatkeep(const TSpectrumFile& file, int except)
{
    TQuietMessageSink quiet;
    TScopedMessageSink scope(&quiet);
    std::vector<int> types;
    TMemoryStream unused;
    Twriterarguments arguments(file, unused);
    for (int type = ft_none + 1; type < filetypecount; ++type) {
        const Twriterrow& row = writertable().row(type);
        if (type == except || !row.writer)
            continue;
        Trun run;
        runrow(row, filetype(type), arguments, run);
        if (run.code == save_ok && !keepsnone(file, run.skippedrecords))
            types.push_back(type);
    }
    return types;
}

std::string nothingkepttext(const TSpectrumFile& file, int type)
{
    std::string text(saveresultmessages[-save_nothingkept]);
    text.replace(text.find("%s"), 2, filetypetable[type].description);
    const std::vector<int> others = typesthatkeep(file, type);
    if (others.empty())
        return text + "\r\nNo format of the program can hold them.";
    text += "\r\nThey can be saved as:";
    for (int other : others)
        text += "\r\n  " + std::string(filetypetable[other].description);
    return text;
}

}  // namespace

int savetostream(Twriterarguments& arguments, std::string_view filename)
{
    const int type = getfiletype(filename);
    arguments.type = filetype(type > ft_none ? type : int(ft_none));
    arguments.skipped = false;
    arguments.skippedrecords.clear();
    arguments.message.clear();
    arguments.note.clear();
    arguments.refused = {};
    const Twriterrow& row = writertable().row(type);
    Trun run;
    bool shown = false;
    if (row.writer) {
        Tnotingsink noting(messagesink());
        TScopedMessageSink scope(&noting);
        runrow(row, arguments.type, arguments, run);
        shown = noting.shown;
    } else {
        run.code = save_unsupported;
    }
    if (run.code == save_ok && keepsnone(arguments.file, run.skippedrecords)) {
        run.code = save_nothingkept;
        run.message = nothingkepttext(arguments.file, type);
    }
    arguments.skipped = run.skipped;
    arguments.skippedrecords = std::move(run.skippedrecords);
    if (run.code == save_ok) {
        arguments.note = std::move(run.note);
        // Into an empty stream the bytes move rather than copy: a file of
        // hundreds of megabytes (a recording as PZX) is not held twice.
        if (arguments.stream.size() == 0) {
            arguments.stream.bytes() = std::move(run.out.bytes());
            arguments.stream.seek(arguments.stream.size());
        } else {
            arguments.stream.write(run.out.bytes());
        }
        return save_ok;
    }
    arguments.message = std::move(run.message);
    arguments.refused = std::move(run.refused);
    if (arguments.message.empty())
        arguments.message = run.code < 0 ? std::string(saveresultmessages[-run.code])
                                         : refusedblocktext(arguments.file, row.texts.of(run.code), arguments.refused);
    if (arguments.showmessages && !shown && !arguments.message.empty())
        showmessage(arguments.message, mk_error);
    return run.code;
}
