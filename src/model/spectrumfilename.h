// The name of the document open in the main window: its full file name, its
// file type and whether it was extracted from an archive. Every change is
// reported through one callback, with which the main window keeps its caption
// up to date.
#pragma once

#include "model/filetypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TSpectrumFileName {
public:
    using Tchangeevent = std::function<void(TSpectrumFileName&)>;

    explicit TSpectrumFileName(Tchangeevent onchange = {});
    ~TSpectrumFileName();
    TSpectrumFileName(const TSpectrumFileName&) = delete;
    TSpectrumFileName& operator=(const TSpectrumFileName&) = delete;

    const std::string& filename() const { return filename_; }
    bool fromarchive() const { return fromarchive_; }
    uint8_t filetype() const { return filetype_; }

    // Stores a different name and takes the type from its extension.
    void setfilename(std::string_view name);
    // Stores a different type; a named document takes the type's extension.
    void setfiletype(uint8_t type);
    // Stores all three and reports the change even when nothing differs; a
    // type of ft_none is taken from the name.
    void assign(std::string_view name, bool fromarchive, uint8_t type);
    void changed();

    void setonchange(Tchangeevent onchange) { onchange_ = std::move(onchange); }

    bool needsfilename() const;
    bool hasvalidname() const;
    std::string getdisplayname() const;

private:
    std::string filename_;
    bool fromarchive_ = false;
    uint8_t filetype_ = ft_none;
    Tchangeevent onchange_;
};

// "<empty>", "[{ZIP}member]" for an archive member, else "[full name]".
std::string getdisplayfilename(std::string_view name, bool fromarchive);
