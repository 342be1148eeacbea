// The document's file name with its type and archive origin.
#include "model/spectrumfilename.h"

#include "model/filetypes.h"

namespace {

size_t folderend(std::string_view name)
{
    size_t pos = name.find_last_of("/\\");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

}  // namespace

TSpectrumFileName::TSpectrumFileName(Tchangeevent onchange) : onchange_(std::move(onchange)) {}

TSpectrumFileName::~TSpectrumFileName()
{
    onchange_ = nullptr;
}

void TSpectrumFileName::setfilename(std::string_view name)
{
    if (name == filename_)
        return;
    filename_.assign(name);
    filetype_ = getfiletype(filename_);
    changed();
}

void TSpectrumFileName::setfiletype(uint8_t type)
{
    if (type == filetype_ || type >= filetypecount)
        return;
    filetype_ = type;
    const filetypedescriptor& row = filetypetable[type];
    if (!filename_.empty() && type != ft_none && row.extensioncount > 0) {
        size_t dot = filename_.rfind('.');
        if (dot != std::string::npos && dot >= folderend(filename_))
            filename_.erase(dot);
        filename_.push_back('.');
        filename_.append(row.extensions[0]);
    }
    changed();
}

void TSpectrumFileName::assign(std::string_view name, bool fromarchive, uint8_t type)
{
    filename_.assign(name);
    fromarchive_ = fromarchive;
    filetype_ = (type == ft_none || type >= filetypecount) ? getfiletype(filename_) : type;
    changed();
}

void TSpectrumFileName::changed()
{
    if (onchange_)
        onchange_(*this);
}

bool TSpectrumFileName::needsfilename() const
{
    return filename_.empty() || fromarchive_ || filetype_ == ft_none;
}

bool TSpectrumFileName::hasvalidname() const
{
    return !filename_.empty() && filetype_ != ft_none;
}

std::string TSpectrumFileName::getdisplayname() const
{
    if (filename_.empty())
        return "[<noname>]";
    return getdisplayfilename(filename_, fromarchive_);
}

std::string getdisplayfilename(std::string_view name, bool fromarchive)
{
    if (name.empty())
        return "<empty>";
    if (fromarchive)
        return "[{ZIP}" + std::string(name.substr(folderend(name))) + "]";
    return "[" + std::string(name) + "]";
}
