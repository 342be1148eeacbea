// The file window saving its list: the editor's content stored into the
// current block, the whole list written into memory by the writer of the
// target's type, the user asked before records the format cannot carry are
// left out, and the file replaced through a temporary file beside it.
#include "blockwindows/filewindow/filelistform.h"

#include "common/messages.h"
#include "model/savedispatch.h"
#include "uibase/textbridge.h"

namespace {

// How many of the records a format leaves out are named one by one.
constexpr size_t maxnamedrecords = 10;

std::string droppedrecordsquestion(const TSpectrumFile& file, const std::vector<int>& indexes,
                                   const std::string& note)
{
    std::string text = note.empty() ? std::string() : note + "\r\n";
    text += "Not all blocks could be saved!";
    if (!indexes.empty()) {
        text += " The format cannot hold these blocks:";
        text += namedrecordlines(file, indexes, maxnamedrecords);
    }
    return text + "\r\n\r\nSave the file without them?";
}

} // namespace

bool Tfilelistform::savefile(const std::string& filename)
{
    if (!storecurrentblock())
        return false;
    TMemoryStream stream;
    Twriterarguments arguments(*spectrumfile_, stream);
    arguments.showmessages = true;
    // A save that fails or is refused has shown its message (the writer's,
    // or the dispatch's for a type without a writer, a writer out of memory
    // and a format that holds none of the blocks); nothing is written.
    if (savetostream(arguments, filename) != save_ok)
        return false;
    // Nothing is dropped without the user's word: the file on disk is not
    // touched when the answer is no.
    if (arguments.skipped &&
        askquestion(droppedrecordsquestion(*spectrumfile_, arguments.skippedrecords, arguments.note), qb_yesno,
                    qa_no) != qa_yes)
        return false;
    int error = 0;
    if (!stream.savetofile(filename, &error)) {
        showmessage("Could not write file to disk (" + writeerrortext(error) + ")!", mk_error);
        return false;
    }
    return true;
}
