/*
 * Checks how a file name leads to a media type, an icon type and an icon path. The groups list the
 * extensions of mimeTypeTable by the icon type expected for them: one test looks up the keys of
 * each group, another compares all groups with the whole table, so an added, dropped or regrouped
 * extension makes a test fail. The other tests take single names with their expected results,
 * including extensions that the table lacks.
 */
#include <QSet>
#include <QTest>

#include "client/utils/file-types.h"
#include "client/utils/mime-table.h"
#include "tests/support/qt-test-main.h"

// The extensions of the table, grouped by the icon type their media type
// must give: by the own rules, else by the shared MIME database. Each key
// stands in exactly one group.
struct IconGroup {
    // The result expected from iconTypeFromFileName for the keys of this group; empty where no
    // icon type applies.
    const char *iconType;
    // Kept by hand beside the list, so that a key lost or merged while editing is noticed when the
    // split list is counted.
    int count;
    // Extensions parted by spaces. Adjacent literals are joined as they stand, so each line that
    // is followed by another must end in a blank: without it, orf and pat would become the single
    // key orfpat.
    const char *keys;
};

// The counts add up to the total checked below: 1 + 40 + 135 + 35 + 34 + 23 + 21 + 21 + 26 + 210 =
// 546. A new table entry needs its key in one group, that group's count raised by one, and the
// three totals in tableHoldsExactlyTheGroupedKeys raised as well.
const IconGroup kGroups[] = {
    {"pdf", 1,
        "pdf"},
    {"image", 40,
        "art bmp cdr cdt cpt cr2 crw dcr djv djvu erf fig gif ico ief jng jpe jpeg jpg nef orf "
        "pat pbm pcx pgm png pnm ppm psd ras rgb svg svgz tif tiff wbmp xbm xcf xpm xwd"},
    {"text", 135,
        "323 ai asc atom bib boo brf c c++ cc cls cpp csh css csv cxx d diff eml ent eps eps2 "
        "eps3 epsf epsi es etx fodg gcd gsf h h++ hh hpp hs htc htm html hxx ica ics icz iges "
        "igs ins jad java jnlp js json key kml ksh latex lhs ltx lyx m3u8 man manifest me mht "
        "mhtml mm mml moc ms nb nws obj p pas patch pfa pfb pgn pgp php php3 php4 php5 phps pl "
        "pm pot ps py rb rdf roff ros rss rtx scala sct sdp sfv sgf sgm sgml sh shtml smi smil "
        "sql src sty t tcl tex texi texinfo text tk tm tr tsv txt uls vcf vcs vrm vrml wml "
        "wmls wrl wsc xht xhtml xml xpdl xsd xsl xspf xul"},
    {"audio", 35,
        "aif aifc aiff amr au awb axa csd flac gsm kar m3u m4a mid midi mp2 mp3 mpc mpega mpga "
        "oga ogg orc pls ra ram rm sco sd2 sid snd spx wav wax wma"},
    {"video", 34,
        "3gp asf asx avi axv dif dl dv fli flv gl lsf lsx m1v mkv mng mov movie mp4 mpa mpe "
        "mpeg mpg mpv mxu ogv qt qtl ts webm wm wmv wmx wvx"},
    {"ms_word", 23,
        "abw doc docm docx dot dotm dotx fodt kwd kwt odm odt ott rtf sdw sgl stw sxg sxw vor "
        "wiz wp5 wpd"},
    {"ms_ppt", 21,
        "fodp kpr kpt odp otp potm potx ppa ppam pps ppsm ppsx ppt pptm pptx pwz sdd sldm sldx "
        "sti sxi"},
    {"ms_excel", 21,
        "chrt fods gnumeric ksp odc ods ots sdc sds stc sxc wk xlam xlb xls xlsb xlsm xlsx xlt "
        "xltm xltx"},
    {"zip", 26,
        "7z bcpio cab cpio deb gtar hqx jar lha lzh rar rpm shar sis sisx sit sitx sv4cpio "
        "sv4crc tar taz tgz udeb ustar wad zip"},
    {"", 210,
        "% a alc anx apk asn aso atomcat atomsrv b bak bat bin book bsd c3d cac cache cap "
        "cascii cat cbin cbr cbz cda cdf cdx cdy cef cer chm cif class cmdf cml cod com cpa "
        "crl crt csf csm csml ctab ctx cu cub cxf dat davmount dir dll dmg dms dvi dx dxr emb "
        "embl exe ez fb fbdoc fch fchk fm frame frm gal gam gamin gan gau gcf gcg gen gf gjc "
        "gjf gpt hdf hin hta ice iii info inp iso isp ist istr jam jdx jmz kil kin kmz lin lzx "
        "m3g maker mcif mcm mdb mesh mif mmd mmf mmod mol mol2 moo mop mopcrt mph msh msi mvb "
        "mxf nbp nc nwc o oda odb odf odg odi ogx old one onepkg onetmp onetoc2 otg oth oxt "
        "oza p12 p7c p7r pac pcap pcf pcf.Z pdb pfx php3p pht phtml pk prf prt pyc pyo qgs rd "
        "rdp rhtml rxn sce sci scr sd sda sdf ser shp shx sik silo skd skm skp skt smf so spc "
        "spl std stl sw swf swfl sxd sxm tgf thmx torrent tsp val vcd vmd vms vsd wbxml wmd "
        "wmlc wmlsc wmz wsdl wz x3d x3db x3dv xpi xtel xyz zmt ~"},
};

class TestFileTypes : public QObject
{
    Q_OBJECT
private slots:
    void tableKeysFallInTheirGroups_data();
    void tableKeysFallInTheirGroups();
    void tableHoldsExactlyTheGroupedKeys();
    void namesToTypesAndIcons_data();
    void namesToTypesAndIcons();
    void tellingMediaTypes_data();
    void tellingMediaTypes();
};

void TestFileTypes::tableKeysFallInTheirGroups_data()
{
    QTest::addColumn<QString>("iconType");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("keys");
    for (const IconGroup &group : kGroups) {
        // The row name is what a failure report shows, so the group with the empty icon type is
        // named none.
        const QString name = *group.iconType ? QString::fromLatin1(group.iconType) : QStringLiteral("none");
        QTest::newRow(qPrintable(name)) << QString::fromLatin1(group.iconType) << group.count
                                        << QString::fromLatin1(group.keys).split(' ', Qt::SkipEmptyParts);
    }
}

void TestFileTypes::tableKeysFallInTheirGroups()
{
    QFETCH(QString, iconType);
    QFETCH(int, count);
    QFETCH(QStringList, keys);
    // Counted before the lookups, so that a slip in the list itself is reported as such and not as
    // a missing table entry.
    QCOMPARE(keys.size(), count);
    for (const QString &key : keys) {
        // QVERIFY2 prints the key on failure; with a plain QVERIFY the report would name only the
        // group.
        QVERIFY2(mimeTypeTable().contains(key), qPrintable(key));
        // Looked up through the table directly: "pcf.Z" is a key that no
        // file name can reach.
        const QString probe = key.contains('.') ? QString() : QStringLiteral("name.") + key;
        // For pdf the probe is name.pdf. For pcf.Z it stays empty, so that key gets only the
        // contains check above.
        if (!probe.isEmpty())
            QVERIFY2(iconTypeFromFileName(probe) == iconType, qPrintable(key));
    }
}

// Proves that groups and table hold the same keys. The test by group can't do that alone: it would
// not notice a table entry that stands in no group.
void TestFileTypes::tableHoldsExactlyTheGroupedKeys()
{
    QSet<QString> grouped;
    int total = 0;
    for (const IconGroup &group : kGroups) {
        // Stored in a variable because begin() and end() must belong to the same list.
        const QStringList keys = QString::fromLatin1(group.keys).split(' ', Qt::SkipEmptyParts);
        total += keys.size();
        grouped.unite(QSet<QString>(keys.begin(), keys.end()));
    }
    // total counts repeated keys and grouped does not. Both being 546 means that no key stands
    // twice, neither in one group nor in two.
    QCOMPARE(total, 546);
    QCOMPARE(grouped.size(), 546);
    QCOMPARE(mimeTypeTable().size(), 546);
    const QList<QString> tableKeys = mimeTypeTable().keys();
    // Equal sizes would still pass if one key had been swapped for another, so the sets themselves
    // are compared too.
    QCOMPARE(QSet<QString>(tableKeys.begin(), tableKeys.end()), grouped);
}

// Each row gives the icon type and the icon path separately, because the path does not follow from
// the type alone: README and x.nosuchtype both have an empty type but get different pictures.
void TestFileTypes::namesToTypesAndIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("iconType");
    QTest::addColumn<QString>("icon");
    const QString dir = QStringLiteral(":/images/files_v2/");
    QTest::newRow("upper-case extension") << "Report.PDF" << "pdf" << dir + "file_pdf.png";
    // The text type shares file.png with names that have no extension; file_unknown.png is for
    // extensions without an icon type.
    QTest::newRow("plain text") << "notes.txt" << "text" << dir + "file.png";
    QTest::newRow("csv") << "Budget.csv" << "text" << dir + "file.png";
    QTest::newRow("markdown, not in the own table") << "README.md" << "text" << dir + "file.png";
    // The extension is matched without regard to case, and the folder in front of the name plays
    // no part.
    QTest::newRow("markdown, long extension") << "/a/Guide.MARKDOWN" << "text" << dir + "file.png";
    QTest::newRow("source file") << "main.cpp" << "text" << dir + "file.png";
    QTest::newRow("from the shared database: image") << "photo.webp" << "image" << dir + "file_image.png";
    QTest::newRow("shared database knows no family") << "font.woff2" << "" << dir + "file_unknown.png";
    QTest::newRow("no extension") << "README" << "" << dir + "file.png";
    // The dot belongs to the folder. A search for the last dot in the whole path would take
    // docs/README for the extension.
    QTest::newRow("dot in folder only") << "/my.docs/README" << "" << dir + "file.png";
    QTest::newRow("unknown extension") << "x.nosuchtype" << "" << dir + "file_unknown.png";
    // Only gz, the part after the last dot, counts here. It is in none of the groups, so the type
    // must come from elsewhere than the table.
    QTest::newRow("compressed archive, not in the own table") << "archive.tar.gz" << "zip" << dir + "file_zip.png";
    QTest::newRow("key without own family: archive") << "backup.tgz" << "zip" << dir + "file_zip.png";
    QTest::newRow("key without own family: json") << "data.JSON" << "text" << dir + "file.png";
    QTest::newRow("key without own family: xml") << "feed.xml" << "text" << dir + "file.png";
    QTest::newRow("key without own family: sheet") << "sums.ods" << "ms_excel" << dir + "file_ms_excel.png";
    QTest::newRow("key without any family") << "setup.exe" << "" << dir + "file_unknown.png";
    QTest::newRow("database's catch-all document icon") << "help.chm" << "" << dir + "file_unknown.png";
    QTest::newRow("tar") << "data.tar" << "zip" << dir + "file_zip.png";
    // The extension looked up is what follows the last dot, so the table key pcf.Z is never found,
    // although it would match the end of this name.
    QTest::newRow("key with dot unreachable") << "x.pcf.Z" << "" << dir + "file_unknown.png";
    QTest::newRow("opendocument text") << "letter.odt" << "ms_word" << dir + "file_ms_word.png";
    QTest::newRow("rtf") << "notes.rtf" << "ms_word" << dir + "file_ms_word.png";
    QTest::newRow("openxml slides") << "slides.pptx" << "ms_ppt" << dir + "file_ms_ppt.png";
    QTest::newRow("openxml sheet") << "/a/b/Budget.XLSX" << "ms_excel" << dir + "file_ms_excel.png";
    // Backslashes part folders too, so a path in Windows form gives the same result as one with
    // slashes.
    QTest::newRow("openxml document") << "C:\\docs\\cv.docx" << "ms_word" << dir + "file_ms_word.png";
    QTest::newRow("image") << "photo.jpeg" << "image" << dir + "file_image.png";
    QTest::newRow("audio") << "song.mp3" << "audio" << dir + "file_audio.png";
    QTest::newRow("video") << "clip.ts" << "video" << dir + "file_video.png";
}

void TestFileTypes::namesToTypesAndIcons()
{
    QFETCH(QString, name);
    QFETCH(QString, iconType);
    QFETCH(QString, icon);
    QCOMPARE(iconTypeFromFileName(name), iconType);
    QCOMPARE(fileIconPath(name), icon);
    // Takes no file name, so the answer has to be the same on every row.
    QCOMPARE(folderIconPath(), QStringLiteral(":/images/files_v2/folder.png"));
}

// The expected strings are compared exactly, with their case, as in video/MP2T and macroEnabled.
void TestFileTypes::tellingMediaTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mimeType");
    QTest::newRow("pdf") << "a.pdf" << "application/pdf";
    QTest::newRow("wiz") << "a.wiz" << "application/msword";
    QTest::newRow("xlsb") << "a.xlsb" << "application/vnd.ms-excel.sheet.binary.macroEnabled.12";
    QTest::newRow("rar") << "a.rar" << "application/rar";
    QTest::newRow("taz") << "a.taz" << "application/x-gtar-compressed";
    QTest::newRow("trash") << "a.~" << "application/x-trash";
    QTest::newRow("h323") << "a.323" << "text/h323";
    QTest::newRow("bmp") << "a.bmp" << "image/x-ms-bmp";
    QTest::newRow("ts") << "a.ts" << "video/MP2T";
    // The table key is m4a, so the extension is brought to lower case before the lookup.
    QTest::newRow("m4a") << "a.M4A" << "audio/mpeg";
    QTest::newRow("no extension") << "Makefile" << "";
    // A dot with nothing after it gives an empty extension, which counts like a name without a
    // dot.
    QTest::newRow("trailing dot") << "name." << "";
}

void TestFileTypes::tellingMediaTypes()
{
    QFETCH(QString, name);
    QFETCH(QString, mimeType);
    QCOMPARE(mimeTypeFromFileName(name), mimeType);
}

ZELVORA_TEST_GUILESS_MAIN(TestFileTypes)
#include "tst_file_types.moc"
