// Our index files read by another xBase reader (Perl's XBase::Index): same tags, same keys
// in the same order with the same record numbers.
#include "xbase/cdx.h"
#include "xbase/keyexpr.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace pemk::xbase;

namespace {

std::string hex(const std::string& s)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Our listing in the dump script's format.
std::string listing(CdxFile& cdx, int tag)
{
    const CdxTagInfo info = cdx.tag(tag);
    std::string out = "TAG " + info.name + "\n";
    char buf[64];
    for (const CdxEntry& e : cdx.entries(tag)) {
        if (info.keyType == 'N') {
            std::snprintf(buf, sizeof buf, "%.4f %u\n", decodeNumericKey(e.key), e.recno);
            out += buf;
        } else {
            std::string k = e.key;
            while (!k.empty() && k.back() == ' ') {
                k.pop_back();
            }
            out += hex(k) + " " + std::to_string(e.recno) + "\n";
        }
    }
    return out;
}

} // namespace

TEST(CdxPerl, XBaseIndexReadsEveryTagInOurOrder)
{
    if (pemk::test::runProgram("perl", {"-MXBase::Index", "-e", "1"}) != 0) {
        GTEST_SKIP() << "perl with XBase::Index is not installed";
    }
    // LANCAM C6 @1, DATADI D8 @7, VALORD N19.2 @15, NOME C40 @34
    const FieldList fields{{"LANCAM", 'C', 6, 0, 1}, {"DATADI", 'D', 8, 0, 7}, {"VALORD", 'N', 19, 2, 15},
                           {"NOME", 'C', 40, 0, 34}};
    struct TagDef {
        const char* name;
        const char* expr;
    } defs[] = {{"diario1", "dtoc(datadi)+lancam"}, {"valor", "valord"}, {"data", "datadi"},
                {"nome", "upper(nome)"}, {"codigo", "lancam"}};
    std::mt19937 rng(99);
    const char* names[] = {"JO\xC3O", "m\xE1ria", "", "\xC9" "DSON LTDA", "z\xE9lia", "A"};  // Windows-1252
    auto makeRecord = [&](uint32_t r) {
        std::string rec(74, ' ');
        char buf[64];
        std::snprintf(buf, sizeof buf, "%06u", r % 700);
        rec.replace(1, 6, buf);
        if (r % 11 != 0) {
            std::snprintf(buf, sizeof buf, "2024%02u%02u", static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1 + rng() % 28));
            rec.replace(7, 8, buf);
        }
        std::snprintf(buf, sizeof buf, "%19.2f", (static_cast<int>(rng() % 200000) - 100000) / 100.0);
        rec.replace(15, 19, buf);
        std::string n = names[rng() % std::size(names)];
        n += std::to_string(rng() % 50);
        rec.replace(34, n.size(), n);
        return rec;
    };

    pemk::test::TempDir dir;
    const std::string path = dir.str() + "/diar0324.cdx";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    CdxFile::createEmpty(fd);
    CdxFile cdx(fd);
    std::vector<KeyExpr> exprs;
    for (const TagDef& d : defs) {
        exprs.emplace_back(d.expr, fields);
    }
    std::vector<std::vector<CdxEntry>> keys(exprs.size());
    for (uint32_t r = 1; r <= 6000; ++r) {
        const std::string rec = makeRecord(r);
        for (size_t t = 0; t < exprs.size(); ++t) {
            keys[t].push_back({exprs[t].evaluate(rec), r});
        }
    }
    for (size_t t = 0; t < exprs.size(); ++t) {
        cdx.addTag(defs[t].name, defs[t].expr, exprs[t].keyType(), exprs[t].keyLength(), keys[t]);
    }
    // Maintenance after the build: deletions and appends with new record numbers.
    for (uint32_t r = 1; r <= 6000; r += 7) {
        for (size_t t = 0; t < exprs.size(); ++t) {
            ASSERT_TRUE(cdx.deleteKey(static_cast<int>(t), keys[t][r - 1].key, r));
        }
    }
    for (uint32_t r = 6001; r <= 7000; ++r) {
        const std::string rec = makeRecord(r);
        for (size_t t = 0; t < exprs.size(); ++t) {
            cdx.insertKey(static_cast<int>(t), exprs[t].evaluate(rec), r);
        }
    }
    cdx.validate();

    QStringList args{QString::fromStdString(pemk::test::sourcePath("xbase/cdx_dump.pl").toStdString()),
                     QString::fromStdString(path)};
    std::string want = "TAGS CODIGO DATA DIARIO1 NOME VALOR\n";
    for (int t = 0; t < cdx.tagCount(); ++t) {
        args << QString::fromStdString(cdx.tag(t).name + "=" + cdx.tag(t).keyType);
        want += listing(cdx, t);
    }
    QByteArray out;
    ASSERT_EQ(pemk::test::runProgram("perl", args, &out), 0) << out.toStdString();
    const std::string got = out.toStdString();
    // Compare line by line to report the first difference readably.
    std::istringstream a(got), b(want);
    std::string la, lb;
    int line = 0;
    while (std::getline(b, lb)) {
        ++line;
        ASSERT_TRUE(std::getline(a, la)) << "perl output ends at line " << line;
        ASSERT_EQ(la, lb) << "line " << line;
    }
    EXPECT_FALSE(std::getline(a, la)) << "extra perl output: " << la;
    ::close(fd);
}
