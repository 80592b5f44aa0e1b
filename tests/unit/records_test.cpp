// Each published record's fixed part, and nothing more: its fields in their
// order, each of its size, Pd's header first, and for orbazoom~ nothing after
// `verbose`.
#include <gtest/gtest.h>

#include "host/host.h"
#include "pd/object.h"
#include "records.h"

namespace {

class Published : public ::testing::TestWithParam<records::Record> {};

TEST_P(Published, FieldsLieInTheirOrderWithTheirSizes)
{
    const records::Record& r = GetParam();
    ASSERT_FALSE(r.fields.empty());
    if (std::string(r.cls).empty()) {
        EXPECT_EQ(r.fields[0].offset, 0u) << r.fields[0].name;
    } else {
        EXPECT_EQ(r.fields[0].offset, 0u) << "x_obj first";
        EXPECT_EQ(r.fields[1].offset, sizeof(t_object)) << "x_f right after Pd's header";
    }
    for (std::size_t k = 0; k < r.fields.size(); k++) {
        const records::Field& f = r.fields[k];
        EXPECT_EQ(f.size, f.expectedSize) << f.name;
        if (k == 0) continue;
        const std::size_t end = r.fields[k - 1].offset + r.fields[k - 1].size;
        EXPECT_GE(f.offset, end) << f.name << " out of order";
        EXPECT_LT(f.offset, end + 8) << f.name << ": more than alignment before it";
    }
    if (r.endsWithLastField) {
        EXPECT_LE(r.size, (r.fixedTo() + 7) / 8 * 8) << "a field after " << r.fields.back().name;
    }
}

std::string nameOf(const ::testing::TestParamInfo<records::Record>& info)
{
    std::string s = info.param.type;
    return s.substr(2);
}

INSTANTIATE_TEST_SUITE_P(Records, Published, ::testing::ValuesIn(records::all()), nameOf);

}  // namespace

namespace {

// A kernel bound to its record finds the record at a fixed distance before
// itself (engine/processor.h): the distance the object's layout gives.
template <class Record>
void expectBoundToItsRecord(const char* cls)
{
    host::load();
    host::Object o(cls);
    Record* x = o.as<Record>();
    EXPECT_EQ(&orba::dspOf(x).fields(), x) << cls;
}

TEST(BoundKernels, FindTheirRecordRightBeforeThem)
{
    expectBoundToItsRecord<t_orbapan_tilde>("orbapan~");
    expectBoundToItsRecord<t_orbamic_tilde>("orbamic~");
    expectBoundToItsRecord<t_orbaproc_tilde>("orbaproc~");
    expectBoundToItsRecord<t_orbazoom_tilde>("orbazoom~");
    expectBoundToItsRecord<t_orbaplane_tilde>("orbaplane~");
    expectBoundToItsRecord<t_orba2s_tilde>("orba2s~");
    host::reset();
}

}  // namespace
