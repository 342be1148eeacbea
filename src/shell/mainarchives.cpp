// The main window opening a document from inside an archive: a member is
// chosen, extracted into the private temporary folder and opened from there,
// marked as an archive member so that saving asks for a name of its own.
#include "shell/mainform.h"

#include "common/messages.h"
#include "model/filetypes.h"
#include "model/loadmessagesink.h"
#include "platform/archives.h"
#include "shell/openzipfileform.h"

#include <algorithm>

bool Tmainform::extractarchivemember(const std::string& archivename, const filetypeset& types,
                                     std::string& extracted, std::string& member)
{
    extracted.clear();
    std::string mask;
    getfilemask(types, filegroupbit(fg_allsupported), mask);
    const Tarchivemember chosen = TOpenZipFileForm::execute(archivename, mask, this);
    member = chosen.name;
    if (member.empty())
        return false;
    Tcompressedfile archive;
    uint32_t crc = 0;
    int64_t size = 0;
    if (archive.extracttotemp(archivename, chosen, false, extracted, crc, size) != are_extracted) {
        showmessage(loadfailuretext(archivename, archive.lasterror()), mk_error);
        return false;
    }
    return true;
}

void Tmainform::markarchivemember(const std::string& archivename, const std::string& shown,
                                  const std::string& extracted)
{
    documentarchive_ = true;
    // The caption names the member in its archive, not the extracted copy.
    documentshown_ = shown;
    // The recent files name the archive: the extracted copy goes with the program.
    std::erase(lastusedfiles_, extracted);
    addlastusedfile(archivename);
    updatecaption();
}
