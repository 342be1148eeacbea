// Picture import: the reader the load dispatch uses for SEV pictures and for
// ordinary picture files (Windows bitmaps, GIF, JPEG and PNG). A SEV picture
// becomes character-map records; any other picture is kept whole, its bytes
// unchanged and unchecked, as one picture record that names its kind, and
// only the block preview decodes it when it draws it.
#pragma once

#include <cstdint>
#include <string_view>

class TSpectrumFile;
class TMemoryStream;

// Result codes; code n shows pictureresultmessages[n] (2 is no code). The
// text of code 3 is not shown: the SEV reader has shown its own message.
enum Tpictureresult : int {
    pict_ok = 0,
    pict_readerror = 1,
    pict_sevfailed = 3,
};
extern const std::string_view pictureresultmessages[4];

struct Tpictureimport {
    int filetype;
    std::string_view name;  // the picture record's name parameter
    std::string_view type;  // its type parameter, read back by getpicturekind
};
extern const Tpictureimport pictureimports[4];

// mlt and reserved are not used by any picture kind; addinfo records the
// file type with its FILE INFO.
Tpictureresult readpicturefile(TSpectrumFile& file, bool mlt, TMemoryStream& stream, bool showmessages,
                    bool reserved, bool addinfo, int type, int64_t size, std::string_view crctext);

class Treadertable;
void registerpicturereaders(Treadertable& table);
