// The fixed part of each published record: its fields in their order, with
// their sizes, as other code compiled against the headers reads them. What a
// record holds after its last listed field, and the DSP state that follows
// the record (pd/object.h), is the library's own.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "decode/orba2s/orba2s.h"
#include "decode/orbadec/orbadec.h"
#include "decode/orbamic/orbamic.h"
#include "encode/orbapan/orbapan.h"
#include "transform/orbaplane/orbaplane.h"
#include "transform/orbaproc/orbaproc.h"
#include "transform/orbazoom/orbazoom.h"

namespace records {

// One field as the compiler laid it out, next to the size the table demands of it. The offset and
// the size are measured, while the expected size is written out by hand in each row, so changing a
// member's type makes the two disagree instead of moving together.
struct Field {
    // Points at a string literal made from the member's own spelling, so it needs no owner and can
    // be printed in a failure message at any time.
    const char* name;
    // All in bytes, the offset counted from the start of the enclosing record. The records test
    // wants each offset at or past the end of the field before it and less than 8 bytes beyond
    // that end: after a field ending at 36, the next may start at 36 to 43, which leaves room for
    // aligning a double but not for an unlisted one.
    std::size_t offset, size, expectedSize;
};

// One row of the table. Rows are filled by position, so reordering these members means reordering
// every row as well. A record with a Pd class must list Pd's header first and x_f second, because
// the records test checks those two places by index.
struct Record {
    // Also the source of the parameterised test's name, which drops the first two characters:
    // "t_orbapan_tilde" becomes "orbapan_tilde". It therefore has to stay unique and keep to
    // letters, digits and underscores.
    const char* type;
    const char* cls;  // its Pd class, or "" for a record inside another
    // The sizeof of the whole record, so it includes tail padding and whatever follows the last
    // listed field, and can be larger than fixedTo().
    std::size_t size;
    // When set, the records test limits the size to fixedTo() rounded up to a multiple of 8. A
    // last field ending at 300 allows 304, the extra 4 bytes being alignment padding.
    bool endsWithLastField;  // nothing may follow the last listed field
    // Must follow declaration order, since fixedFrom() reads the second entry, fixedTo() the last,
    // and the test compares neighbours.
    std::vector<Field> fields;
    // From the end of Pd's header to the end of the last listed field.
    std::size_t fixedFrom() const { return fields.size() > 1 ? fields[1].offset : 0; }
    // The offset just past the last listed field: one at 40 of 8 bytes gives 48. Needs at least
    // one field, because back() on an empty vector is undefined.
    std::size_t fixedTo() const { return fields.back().offset + fields.back().size; }
};

// t_float fields: 4 bytes, 8 in the double-precision build (its records differ
// there alone); a double.
constexpr std::size_t F = sizeof(t_float), W = 4, D = 8;  // and a 32-bit word

// Both offsetof and sizeof work on the type alone, so no object is created. For an array member
// sizeof covers the whole array, which is why such rows expect a product: 8 * D is 64 bytes.
#define FIELD(T, f, expected) Field{#f, offsetof(T, f), sizeof(T::f), expected}
// Expands to two entries, not one, so it has to open a row's field list. A record nested inside
// another has no Pd header and leaves it out.
#define HEADER(T) FIELD(T, x_obj, sizeof(t_object)), FIELD(T, x_f, F)

// The table is a local static of an inline function: built on the first call and shared by every
// source file that includes this header. That lets it be used while tests are still being
// registered, before main, without depending on the order in which globals are initialised.
inline const std::vector<Record>& all()
{
    // A member of type t_micpair is expected only as one block of sizeof(t_micpair); its inside is
    // checked by that type's own row, 23 doubles or 184 bytes. Adding, moving or resizing a listed
    // member in a header needs the same change here.
    static const std::vector<Record> list = {
        {"t_orbapan_tilde", "orbapan~", sizeof(t_orbapan_tilde), false,
         {HEADER(t_orbapan_tilde), FIELD(t_orbapan_tilde, verbose, F),
          FIELD(t_orbapan_tilde, azl, F), FIELD(t_orbapan_tilde, ell, F), FIELD(t_orbapan_tilde, ztl, F),
          FIELD(t_orbapan_tilde, fil, F), FIELD(t_orbapan_tilde, voll, F), FIELD(t_orbapan_tilde, disl, F),
          FIELD(t_orbapan_tilde, dfacl, F), FIELD(t_orbapan_tilde, cenl, F),
          FIELD(t_orbapan_tilde, azr, F), FIELD(t_orbapan_tilde, elr, F), FIELD(t_orbapan_tilde, ztr, F),
          FIELD(t_orbapan_tilde, fir, F), FIELD(t_orbapan_tilde, volr, F), FIELD(t_orbapan_tilde, disr, F),
          FIELD(t_orbapan_tilde, dfacr, F), FIELD(t_orbapan_tilde, cenr, F),
          FIELD(t_orbapan_tilde, azlrad, D), FIELD(t_orbapan_tilde, ellrad, D),
          FIELD(t_orbapan_tilde, wl_target, D), FIELD(t_orbapan_tilde, xl_target, D),
          FIELD(t_orbapan_tilde, yl_target, D), FIELD(t_orbapan_tilde, zl_target, D),
          FIELD(t_orbapan_tilde, wl_gain, D), FIELD(t_orbapan_tilde, xl_gain, D),
          FIELD(t_orbapan_tilde, yl_gain, D), FIELD(t_orbapan_tilde, zl_gain, D),
          FIELD(t_orbapan_tilde, azrrad, D), FIELD(t_orbapan_tilde, elrrad, D),
          FIELD(t_orbapan_tilde, wr_target, D), FIELD(t_orbapan_tilde, xr_target, D),
          FIELD(t_orbapan_tilde, yr_target, D), FIELD(t_orbapan_tilde, zr_target, D),
          FIELD(t_orbapan_tilde, wr_gain, D), FIELD(t_orbapan_tilde, xr_gain, D),
          FIELD(t_orbapan_tilde, yr_gain, D), FIELD(t_orbapan_tilde, zr_gain, D)}},
        {"t_orbadec_tilde", "orbadec~", sizeof(t_orbadec_tilde), false,
         {HEADER(t_orbadec_tilde), FIELD(t_orbadec_tilde, gain, D), FIELD(t_orbadec_tilde, inw, D),
          FIELD(t_orbadec_tilde, inx, D), FIELD(t_orbadec_tilde, iny, D), FIELD(t_orbadec_tilde, inz, D),
          FIELD(t_orbadec_tilde, layout, F), FIELD(t_orbadec_tilde, outlets, W)}},
        {"t_orbamic_tilde", "orbamic~", sizeof(t_orbamic_tilde), false,
         {HEADER(t_orbamic_tilde), FIELD(t_orbamic_tilde, verbose, F), FIELD(t_orbamic_tilde, azimuth_rad, D),
          FIELD(t_orbamic_tilde, elevation_rad, D), FIELD(t_orbamic_tilde, angle, D),
          FIELD(t_orbamic_tilde, pattern, D), FIELD(t_orbamic_tilde, wtarget, D),
          FIELD(t_orbamic_tilde, dirgain, D), FIELD(t_orbamic_tilde, lxtarget, D),
          FIELD(t_orbamic_tilde, lytarget, D), FIELD(t_orbamic_tilde, lztarget, D),
          FIELD(t_orbamic_tilde, rxtarget, D), FIELD(t_orbamic_tilde, rytarget, D),
          FIELD(t_orbamic_tilde, rztarget, D), FIELD(t_orbamic_tilde, wcoef, D),
          FIELD(t_orbamic_tilde, lxcoef, D), FIELD(t_orbamic_tilde, lycoef, D), FIELD(t_orbamic_tilde, lzcoef, D),
          FIELD(t_orbamic_tilde, rxcoef, D), FIELD(t_orbamic_tilde, rycoef, D), FIELD(t_orbamic_tilde, rzcoef, D),
          FIELD(t_orbamic_tilde, azimuth, F), FIELD(t_orbamic_tilde, elevation, F)}},
        {"t_micpair", "", sizeof(t_micpair), false,
         {FIELD(t_micpair, lcosaz, D), FIELD(t_micpair, lcosel, D), FIELD(t_micpair, lsinaz, D),
          FIELD(t_micpair, lsinel, D), FIELD(t_micpair, rcosaz, D), FIELD(t_micpair, rcosel, D),
          FIELD(t_micpair, rsinaz, D), FIELD(t_micpair, rsinel, D), FIELD(t_micpair, wtarget, D),
          FIELD(t_micpair, dirgain, D), FIELD(t_micpair, lxtarget, D), FIELD(t_micpair, lytarget, D),
          FIELD(t_micpair, lztarget, D), FIELD(t_micpair, rxtarget, D), FIELD(t_micpair, rytarget, D),
          FIELD(t_micpair, rztarget, D), FIELD(t_micpair, wcoef, D), FIELD(t_micpair, lxcoef, D),
          FIELD(t_micpair, lycoef, D), FIELD(t_micpair, lzcoef, D), FIELD(t_micpair, rxcoef, D),
          FIELD(t_micpair, rycoef, D), FIELD(t_micpair, rzcoef, D)}},
        {"t_orba2s_tilde", "orba2s~", sizeof(t_orba2s_tilde), false,
         {HEADER(t_orba2s_tilde), FIELD(t_orba2s_tilde, verbose, F), FIELD(t_orba2s_tilde, frontangle, D),
          FIELD(t_orba2s_tilde, rearangle, D), FIELD(t_orba2s_tilde, frontpattern, D),
          FIELD(t_orba2s_tilde, rearpattern, D), FIELD(t_orba2s_tilde, leftgain, D),
          FIELD(t_orba2s_tilde, rightgain, D), FIELD(t_orba2s_tilde, centergain, D),
          FIELD(t_orba2s_tilde, lfegain, D), FIELD(t_orba2s_tilde, sleftgain, D),
          FIELD(t_orba2s_tilde, srightgain, D), FIELD(t_orba2s_tilde, scentergain, D),
          FIELD(t_orba2s_tilde, front, sizeof(t_micpair)), FIELD(t_orba2s_tilde, rear, sizeof(t_micpair)),
          FIELD(t_orba2s_tilde, center, sizeof(t_micpair)), FIELD(t_orba2s_tilde, rearcenter, sizeof(t_micpair)),
          FIELD(t_orba2s_tilde, afront, F), FIELD(t_orba2s_tilde, arear, F), FIELD(t_orba2s_tilde, patfront, F),
          FIELD(t_orba2s_tilde, patrear, F), FIELD(t_orba2s_tilde, gainl, F), FIELD(t_orba2s_tilde, gainr, F),
          FIELD(t_orba2s_tilde, gainc, F), FIELD(t_orba2s_tilde, gainlfe, F), FIELD(t_orba2s_tilde, gainsl, F),
          FIELD(t_orba2s_tilde, gainsr, F), FIELD(t_orba2s_tilde, gainsc, F)}},
        {"t_orbaproc_tilde", "orbaproc~", sizeof(t_orbaproc_tilde), false,
         {HEADER(t_orbaproc_tilde), FIELD(t_orbaproc_tilde, order, F), FIELD(t_orbaproc_tilde, verbose, F),
          FIELD(t_orbaproc_tilde, rotate_rad, D), FIELD(t_orbaproc_tilde, tilt_rad, D),
          FIELD(t_orbaproc_tilde, tumble_rad, D), FIELD(t_orbaproc_tilde, smooth, 6 * D),
          FIELD(t_orbaproc_tilde, target, 6 * D), FIELD(t_orbaproc_tilde, field, 4 * D),
          FIELD(t_orbaproc_tilde, rotate, F), FIELD(t_orbaproc_tilde, cur, 4 * F),
          FIELD(t_orbaproc_tilde, step, 3 * D), FIELD(t_orbaproc_tilde, tilt, F),
          FIELD(t_orbaproc_tilde, tumble, F)}},
        {"t_orbazoom_tilde", "orbazoom~", sizeof(t_orbazoom_tilde), true,
         {HEADER(t_orbazoom_tilde), FIELD(t_orbazoom_tilde, azimuth_rad, D),
          FIELD(t_orbazoom_tilde, elevation_rad, D), FIELD(t_orbazoom_tilde, zoom_amt, D),
          FIELD(t_orbazoom_tilde, target, 8 * D), FIELD(t_orbazoom_tilde, smooth, 8 * D),
          FIELD(t_orbazoom_tilde, zoom_smooth, D), FIELD(t_orbazoom_tilde, out, 4 * D),
          FIELD(t_orbazoom_tilde, cur, 4 * F), FIELD(t_orbazoom_tilde, azimuth, F),
          FIELD(t_orbazoom_tilde, elevation, F), FIELD(t_orbazoom_tilde, zoom, F),
          FIELD(t_orbazoom_tilde, work, 8 * D), FIELD(t_orbazoom_tilde, verbose, F)}},
        {"t_orbaplane_tilde", "orbaplane~", sizeof(t_orbaplane_tilde), false,
         {HEADER(t_orbaplane_tilde), FIELD(t_orbaplane_tilde, verbose, F),
          FIELD(t_orbaplane_tilde, azimuth_rad, D), FIELD(t_orbaplane_tilde, elevation_rad, D),
          FIELD(t_orbaplane_tilde, mirror_amt, D), FIELD(t_orbaplane_tilde, target, 8 * D),
          FIELD(t_orbaplane_tilde, smooth, 8 * D), FIELD(t_orbaplane_tilde, mirror_smooth, D),
          FIELD(t_orbaplane_tilde, work, 6 * D), FIELD(t_orbaplane_tilde, azimuth, F),
          FIELD(t_orbaplane_tilde, elevation, F), FIELD(t_orbaplane_tilde, mirror, F)}},
    };
    return list;
}

#undef HEADER
#undef FIELD

// For gtest, which would otherwise print the table's padding bytes.
inline void PrintTo(const Record& r, std::ostream* os) { *os << r.type; }

// Finds a row by its Pd class name, tilde included. An unknown name yields a placeholder without
// fields rather than an error, so check that the fields are not empty before calling fixedTo().
// Pass a non-empty name: "" matches the nested record's row.
inline const Record& ofClass(const std::string& cls)
{
    // Iterates by reference because the row itself is returned; a copy would be gone once the
    // function ends.
    for (const Record& r : all())
        if (cls == r.cls) return r;
    // Static for the same reason: the caller keeps a reference to it after the return.
    static const Record none{"", "", 0, false, {}};
    return none;
}

}  // namespace records
