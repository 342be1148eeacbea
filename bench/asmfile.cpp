// The assembler on a source file, for comparing it with other assemblers on
// the same source: reads the file into rows as the editor does, assembles
// them with the list assembler (all passes, results written back to the
// rows) and writes the bytes of all rows in order to the output file as
// they come back,
// printing the messages (in UTF-8), the count of warnings, the time of the
// run and the peak memory of the process.
//
//   bench_asmfile SOURCE OUTPUT [ROWS]   assemble SOURCE into OUTPUT (and write
//                                        every row and message to ROWS, to
//                                        compare two builds' results)
//   bench_asmfile --generate N SOURCE    write the benchmark's source of N lines
//   bench_asmfile --generate-plain N SOURCE   the same without local labels
//   bench_asmfile --generate-real N SOURCE    the source shaped like a large
//                                        project (DEFINEs, MACROs, STRUCTs...)
//   bench_asmfile --generate-common N SOURCE  the same in the spelling other
//                                        assemblers read alike (bench/peercompare.sh)
//   bench_asmfile --generate-expression SHAPE N SOURCE  a row of an expression
//                                        of N terms of one shape (0-5, asmsource.h)
#include "asmsource.h"

#include "assembler/filedropbox.h"
#include "assembler/labellist.h"
#include "assembler/listassembler.h"
#include "common/cp1252.h"
#include "common/memorystream.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    const std::string option = argc > 1 ? argv[1] : "";
    if (argc == 4 && (option == "--generate" || option == "--generate-plain" || option == "--generate-real" ||
                      option == "--generate-common")) {
        const int count = std::atoi(argv[2]);
        const std::string text = option == "--generate-real"     ? generaterealbenchsource(count)
                                 : option == "--generate-common" ? generatecommonbenchsource(count)
                                                                 : generatebenchsource(count, option == "--generate-plain");
        if (!writewholefile(argv[3], text)) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc == 5 && option == "--generate-expression") {
        const Texpressionsource source = generateexpressionsource(std::atoi(argv[2]), std::atoi(argv[3]));
        if (!writewholefile(argv[4], source.text)) {
            std::fprintf(stderr, "cannot write %s\n", argv[4]);
            return 1;
        }
        return 0;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: %s SOURCE OUTPUT [ROWS] | --generate[-plain|-real|-common] LINES SOURCE | "
                     "--generate-expression SHAPE TERMS SOURCE\n",
                     argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    Ttextformat format;
    if (!readtextfile(argv[1], text, format)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    Tbenchrowstore rows;
    if (!rows.cut(text)) {
        std::fprintf(stderr, "%s is too large\n", argv[1]);
        return 1;
    }
    std::string().swap(text); // the rows are kept, not the file's text
    // The rows come back in order, so their bytes go to the file as they
    // come (a copy of the whole output would only add to the run's memory).
    std::FILE* outputfile = std::fopen(argv[2], "wb");
    if (!outputfile) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    size_t outputsize = 0;
    bool outputfailed = false;
    TLabelList labels;
    Tfiledropbox dropbox;
    Tz80listassembler a(&labels, true, 0, &dropbox);
    a.sourcefile = std::filesystem::absolute(argv[1]).string();
    a.OnLineCount = [&] { return static_cast<int32_t>(rows.size()); };
    a.OnGetLine = [&](int32_t line, std::string& label, int32_t& address, std::string& bytes, std::string& commands,
                      Tlengtharray& lengths) {
        if (line < 1 || line > static_cast<int32_t>(rows.size()))
            return false;
        label = rows.label(static_cast<size_t>(line - 1));
        commands = rows.commands(static_cast<size_t>(line - 1));
        address = -1;
        bytes.clear();
        lengths.clear();
        return true;
    };
    const bool dump = argc == 4;
    std::string rowdump;
    a.OnPutLine = [&](int32_t line, int32_t address, const std::string& rowbytes, const std::string& commands,
                      const Ttstatepair& tstates, const Tlengtharray& lengths) {
        if (!rowbytes.empty() && std::fwrite(rowbytes.data(), 1, rowbytes.size(), outputfile) != rowbytes.size())
            outputfailed = true;
        outputsize += rowbytes.size();
        rows.setcommands(static_cast<size_t>(line - 1), commands);
        if (dump) {
            rowdump += std::to_string(line) + " " + std::to_string(address) + " " + std::to_string(tstates.normal) + "/" +
                       std::to_string(tstates.alternative) + " " + std::to_string(rowbytes.size()) + ":";
            for (auto length : lengths)
                rowdump += " " + std::to_string(length);
            rowdump += " | " + commands + "\n";
        }
    };
    // Messages and DISPLAY lines are Windows-1252 text (a label's name as
    // the source spells it): the terminal gets them in UTF-8.
    int messages = 0;
    a.OnMessage = [&](Tz80listassembler&, const std::string& text) {
        if (dump)
            rowdump += "message: " + text + "\n";
        if (++messages <= 20)
            std::fprintf(stderr, "%s\n", cp1252toutf8(text).c_str());
    };
    a.OnDisplay = [](const std::string& text) { std::printf("%s\n", cp1252toutf8(text).c_str()); };
    int32_t first = -1;
    const bool ok = a.assemble(false, first, "");
    const auto end = std::chrono::steady_clock::now();
    if (std::fclose(outputfile) != 0 || outputfailed) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    if (dump && !writewholefile(argv[3], rowdump)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const size_t warnings = a.warningcount();
    const std::string warningtext =
        warnings == 0 ? "no warnings" : std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    std::printf("%zu lines, %zu bytes, %s, %s, %.3f s, peak memory %.1f MiB\n", rows.size(), outputsize,
                ok ? "no errors" : "errors", warningtext.c_str(), std::chrono::duration<double>(end - start).count(),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return ok ? 0 : 1;
}
