#include <QSet>
#include <QTest>

#include "client/utils/file-types.h"
#include "client/utils/mime-table.h"
#include "tests/support/qt-test-main.h"

// The extensions of the table, grouped by the icon type their media type
// must give. Each key stands in exactly one group.
struct IconGroup {
    const char *iconType;
    int count;
    const char *keys;
};

const IconGroup kGroups[] = {
    {"pdf", 1,
        "pdf"},
    {"image", 37,
        "art bmp cdr cdt cpt cr2 crw djv djvu erf gif ico ief jng jpe jpeg jpg nef orf pat pbm "
        "pcx pgm png pnm ppm psd ras rgb svg svgz tif tiff wbmp xbm xpm xwd"},
    {"text", 66,
        "323 asc bib boo brf c c++ cc cls cpp csh css csv cxx d diff etx gcd h h++ hh hpp hs "
        "htc htm html hxx ics icz jad java ksh lhs ltx manifest mml moc p pas patch pl pm pot "
        "py rtx scala sct sfv sgm sgml sh shtml sty tcl tex text tk tm tsv txt uls vcf vcs wml "
        "wmls wsc"},
    {"audio", 34,
        "aif aifc aiff amr au awb axa csd flac gsm kar m3u m4a mid midi mp2 mp3 mpega mpga oga "
        "ogg orc pls ra ram rm sco sd2 sid snd spx wav wax wma"},
    {"video", 33,
        "3gp asf asx avi axv dif dl dv fli flv gl lsf lsx m1v mkv mng mov movie mp4 mpa mpe "
        "mpeg mpg mpv mxu ogv qt ts webm wm wmv wmx wvx"},
    {"ms_word", 7,
        "doc docm docx dot dotm dotx wiz"},
    {"ms_ppt", 13,
        "potm potx ppa ppam pps ppsm ppsx ppt pptm pptx pwz sldm sldx"},
    {"ms_excel", 9,
        "xlam xlb xls xlsb xlsm xlsx xlt xltm xltx"},
    {"zip", 4,
        "7z rar tar zip"},
    {"", 342,
        "% a abw ai alc anx apk asn aso atom atomcat atomsrv b bak bat bcpio bin book bsd c3d "
        "cab cac cache cap cascii cat cbin cbr cbz cda cdf cdx cdy cef cer chm chrt cif class "
        "cmdf cml cod com cpa cpio crl crt csf csm csml ctab ctx cu cub cxf dat davmount dcr "
        "deb dir dll dmg dms dvi dx dxr emb embl eml ent eps eps2 eps3 epsf epsi es exe ez fb "
        "fbdoc fch fchk fig fm fodg fodp fods fodt frame frm gal gam gamin gan gau gcf gcg gen "
        "gf gjc gjf gnumeric gpt gsf gtar hdf hin hqx hta ica ice iges igs iii info inp ins "
        "iso isp ist istr jam jar jdx jmz jnlp js json key kil kin kml kmz kpr kpt ksp kwd kwt "
        "latex lha lin lyx lzh lzx m3g m3u8 maker man mcif mcm mdb me mesh mht mhtml mif mm "
        "mmd mmf mmod mol mol2 moo mop mopcrt mpc mph ms msh msi mvb mxf nb nbp nc nwc nws o "
        "obj oda odb odc odf odg odi odm odp ods odt ogx old one onepkg onetmp onetoc2 otg oth "
        "otp ots ott oxt oza p12 p7c p7r pac pcap pcf pcf.Z pdb pfa pfb pfx pgn pgp php php3 "
        "php3p php4 php5 phps pht phtml pk prf prt ps pyc pyo qgs qtl rb rd rdf rdp rhtml roff "
        "ros rpm rss rtf rxn sce sci scr sd sda sdc sdd sdf sdp sds sdw ser sgf sgl shar shp "
        "shx sik silo sis sisx sit sitx skd skm skp skt smf smi smil so spc spl sql src stc "
        "std sti stl stw sv4cpio sv4crc sw swf swfl sxc sxd sxg sxi sxm sxw t taz texi texinfo "
        "tgf tgz thmx torrent tr tsp udeb ustar val vcd vmd vms vor vrm vrml vsd wad wbxml wk "
        "wmd wmlc wmlsc wmz wp5 wpd wrl wsdl wz x3d x3db x3dv xcf xht xhtml xml xpdl xpi xsd "
        "xsl xspf xtel xul xyz zmt ~"},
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
    QCOMPARE(keys.size(), count);
    for (const QString &key : keys) {
        QVERIFY2(mimeTypeTable().contains(key), qPrintable(key));
        // Looked up through the table directly: "pcf.Z" is a key that no
        // file name can reach.
        const QString probe = key.contains('.') ? QString() : QStringLiteral("name.") + key;
        if (!probe.isEmpty())
            QVERIFY2(iconTypeFromFileName(probe) == iconType, qPrintable(key));
    }
}

void TestFileTypes::tableHoldsExactlyTheGroupedKeys()
{
    QSet<QString> grouped;
    int total = 0;
    for (const IconGroup &group : kGroups) {
        const QStringList keys = QString::fromLatin1(group.keys).split(' ', Qt::SkipEmptyParts);
        total += keys.size();
        grouped.unite(QSet<QString>(keys.begin(), keys.end()));
    }
    QCOMPARE(total, 546);
    QCOMPARE(grouped.size(), 546);
    QCOMPARE(mimeTypeTable().size(), 546);
    const QList<QString> tableKeys = mimeTypeTable().keys();
    QCOMPARE(QSet<QString>(tableKeys.begin(), tableKeys.end()), grouped);
}

void TestFileTypes::namesToTypesAndIcons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("iconType");
    QTest::addColumn<QString>("icon");
    const QString dir = QStringLiteral(":/images/files_v2/");
    QTest::newRow("upper-case extension") << "Report.PDF" << "pdf" << dir + "file_pdf.png";
    QTest::newRow("plain text") << "notes.txt" << "text" << dir + "file.png";
    QTest::newRow("csv") << "Budget.csv" << "text" << dir + "file.png";
    QTest::newRow("markdown, not in the own table") << "README.md" << "text" << dir + "file.png";
    QTest::newRow("markdown, long extension") << "/a/Guide.MARKDOWN" << "text" << dir + "file.png";
    QTest::newRow("source file") << "main.cpp" << "text" << dir + "file.png";
    QTest::newRow("from the shared database: image") << "photo.webp" << "image" << dir + "file_image.png";
    QTest::newRow("shared database knows no family") << "font.woff2" << "" << dir + "file_unknown.png";
    QTest::newRow("no extension") << "README" << "" << dir + "file.png";
    QTest::newRow("dot in folder only") << "/my.docs/README" << "" << dir + "file.png";
    QTest::newRow("unknown extension") << "x.nosuchtype" << "" << dir + "file_unknown.png";
    QTest::newRow("compressed archive") << "archive.tar.gz" << "" << dir + "file_unknown.png";
    QTest::newRow("key without icon type") << "backup.tgz" << "" << dir + "file_unknown.png";
    QTest::newRow("tar") << "data.tar" << "zip" << dir + "file_zip.png";
    QTest::newRow("key with dot unreachable") << "x.pcf.Z" << "" << dir + "file_unknown.png";
    QTest::newRow("opendocument text") << "letter.odt" << "" << dir + "file_unknown.png";
    QTest::newRow("rtf") << "notes.rtf" << "" << dir + "file_unknown.png";
    QTest::newRow("openxml slides") << "slides.pptx" << "ms_ppt" << dir + "file_ms_ppt.png";
    QTest::newRow("openxml sheet") << "/a/b/Budget.XLSX" << "ms_excel" << dir + "file_ms_excel.png";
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
    QCOMPARE(folderIconPath(), QStringLiteral(":/images/files_v2/folder.png"));
}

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
    QTest::newRow("m4a") << "a.M4A" << "audio/mpeg";
    QTest::newRow("no extension") << "Makefile" << "";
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
