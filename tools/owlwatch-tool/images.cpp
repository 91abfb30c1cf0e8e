// owlwatch-tool images BMPPATH [--dump DIR]: loads the image set named by BMPPATH as the program
// does and tells, for each of the sixteen files, whether it was found and decoded, or why not.
#include "subcommand.h"

#include "images/image_set.h"
#include "images/png_writer.h"

#include <filesystem>
#include <ostream>

namespace {

// Printed both for --help and after argument errors.
constexpr const char* kUsage = "usage: owlwatch-tool images BMPPATH [--dump DIR]\n";

// Names the three slots that the final verdict depends on. The text brings its own leading spaces,
// so other slots add nothing to their line.
const char* roleOf(int slot)
{
    switch (slot) {
    case owl::ImageSet::kBlank:
        return "  (blank cell)";
    case owl::ImageSet::kOther:
        return "  (other figure)";
    case owl::ImageSet::kTarget:
        return "  (target figure)";
    default:
        return "";
    }
}

// Parses the arguments, creates the dump folder, loads the set, then prints a line per slot and a
// total. Argument and folder errors end the command before an image is loaded.
int runImages(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string bmpPath;
    std::string dumpDir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            out << kUsage
                << "Loads the sixteen images stem00.BMP … stem33.BMP named by BMPPATH (e.g. "
                   "COND/DEFAULT00.BMP)\n"
                   "and prints, for each, whether it was found and decoded, its size and depth.\n"
                   "--dump DIR writes each decoded image to DIR as a PNG.\n"
                   "Exit status 0 when the blank cell and both figures decode and no file is broken.\n";
            return owltool::kExitOk;
        }
        if (args[i] == "--dump") {
            // The bound is checked before ++i takes the next argument as the folder. With "X00.BMP
            // --dump out", index 1 consumes "out" and the loop ends.
            if (i + 1 >= args.size()) {
                err << "owlwatch-tool images: --dump needs a folder\n" << kUsage;
                return owltool::kExitUsage;
            }
            dumpDir = args[++i];
        } else if (bmpPath.empty() && !args[i].starts_with("--")) {
            // The first free argument is the image path; a second one, or an unknown option
            // beginning with "--", is an error.
            bmpPath = args[i];
        } else {
            err << "owlwatch-tool images: unexpected argument '" << args[i] << "'\n" << kUsage;
            return owltool::kExitUsage;
        }
    }
    if (bmpPath.empty()) {
        err << kUsage;
        return owltool::kExitUsage;
    }
    if (!dumpDir.empty()) {
        std::error_code ec;
        // A folder that already exists is not an error here; missing parents are created too.
        std::filesystem::create_directories(dumpDir, ec);
        if (ec) {
            err << "owlwatch-tool images: cannot create " << dumpDir << ": " << ec.message() << '\n';
            return owltool::kExitUsage;
        }
    }

    owl::ImageSet set;
    set.load(bmpPath);
    int broken = 0;
    int missing = 0;
    bool dumpFailed = false;
    for (int slot = 0; slot < owl::ImageSet::kSlots; ++slot) {
        const owl::ImageSet::Slot& s = set.slot(slot);
        const std::string name = std::filesystem::path(s.path).filename().string();
        out << name << ": ";
        // Missing and broken are counted apart, because a missing file may be acceptable while a
        // broken one fails the check.
        if (!s.found) {
            ++missing;
            out << "missing";
        } else if (!s.bmp.ok()) {
            ++broken;
            out << "not decoded: " << s.bmp.error;
        } else {
            const owl::BmpInfo& info = s.bmp.info;
            out << info.width << " x " << info.height << ", " << info.bitsPerPixel << " bits per pixel ("
                << owl::describeBmp(info) << ")";
            if (!dumpDir.empty()) {
                // The PNG takes the image's file name with a new extension, so DEFAULT00.BMP
                // becomes DEFAULT00.png in the dump folder.
                const std::string png =
                    (std::filesystem::path(dumpDir) / (std::filesystem::path(name).stem().string() + ".png"))
                        .string();
                const std::string error = owl::writePngFile(s.bmp.image, png);
                // An empty string means success. A failed write is remembered and the loop goes
                // on, so the report still covers every slot.
                if (!error.empty()) {
                    err << "owlwatch-tool images: cannot write " << png << ": " << error << '\n';
                    dumpFailed = true;
                }
            }
        }
        out << roleOf(slot) << '\n';
    }
    // The blank cell and both figures must all decode; the other slots have no part in this flag.
    const bool drawnOk = set.slot(owl::ImageSet::kBlank).bmp.ok() &&
                         set.slot(owl::ImageSet::kOther).bmp.ok() &&
                         set.slot(owl::ImageSet::kTarget).bmp.ok();
    out << set.loadedCount() << " of " << owl::ImageSet::kSlots << " images decoded";
    if (missing > 0) {
        out << ", " << missing << " missing";
    }
    if (broken > 0) {
        out << ", " << broken << " broken";
    }
    out << (drawnOk ? "; blank cell and both figures present\n"
                    : "; the blank cell or a figure the test draws is missing or broken\n");
    // A failed dump takes precedence over the verdict on the images.
    if (dumpFailed) {
        return owltool::kExitUsage;
    }
    // Missing files outside the three needed slots do not fail the check. With those three decoded
    // and the other thirteen missing the status is kExitOk; if one of the thirteen is present but
    // broken, it is kExitInvalid.
    return drawnOk && broken == 0 ? owltool::kExitOk : owltool::kExitInvalid;
}

const owltool::Registration kRegistration{
    {"images", "check an image set (BMPPATH) and optionally dump it as PNG files", &runImages}};

} // namespace
