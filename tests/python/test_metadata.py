"""The XMP packet as the caller sees it: the declared profile, the metadata
rules, and hostile packets."""

from __future__ import annotations

import time

import pytest

import tarn
from rawpdf import TITLE, declaration, minimal_pdf, xmp_packet

PART_2 = b"<pdfaid:part>2</pdfaid:part>"
INVALID = "document has an invalid validation profile declaration: "


@pytest.mark.parametrize("declares", ["1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1"])
def test_declared_profile_is_used_without_an_explicit_one(declares):
    data = minimal_pdf(declares=declares)
    report = tarn.validate_pdf_bytes(data)
    assert report.profile.value == declares
    assert report.is_compliant, [f.rule_id for f in report.failures]
    assert tarn.is_pdf_compliant_bytes(data) is True


@pytest.mark.parametrize(
    "properties, message",
    [
        (TITLE + PART_2, "pdfaid:part 2 and pdfaid:conformance None do not identify a supported PDF/A profile"),
        (b"<pdfaid:part>1</pdfaid:part><pdfaid:conformance>b</pdfaid:conformance>",
         'pdfaid:part 1 and pdfaid:conformance Some("b") do not identify a supported PDF/A profile'),
        (b"<pdfaid:part>4</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
         'pdfaid:part 4 and pdfaid:conformance Some("B") do not identify a supported PDF/A profile'),
        (declaration("2b") + b"<pdfuaid:part>1</pdfuaid:part>",
         "both PDF/A and PDF/UA identification schemas are present"),
        (b"<pdfaid:part>x</pdfaid:part>", 'pdfaid:part value "x" is not an integer'),
        (b"<pdfaid:conformance>B</pdfaid:conformance>", "expected exactly one pdfaid:part value, found []"),
        (b'<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>'
         b'<pdfaid:conformance xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" rdf:resource="x"/>',
         None),
        (b"<pdfuaid:part>2</pdfuaid:part>", "pdfuaid:part 2 does not identify a supported PDF/UA profile"),
        (b"<pdfuaid:part> 1</pdfuaid:part>", 'pdfuaid:part value " 1" is not an integer'),
    ],
)
def test_ambiguous_declarations_are_refused(properties, message):
    data = minimal_pdf(packet=xmp_packet(properties))
    with pytest.raises(tarn.ProfileError) as caught:
        tarn.validate_pdf_bytes(data)
    if message is not None:
        assert str(caught.value) == INVALID + message
    with pytest.raises(tarn.ProfileError):
        tarn.is_pdf_compliant_bytes(data)


def test_two_part_values_are_listed():
    # Two descriptions may not repeat a property, so the second value comes
    # from an attribute of a second description with another about value.
    packet = xmp_packet(PART_2).replace(
        b"</rdf:RDF>",
        b'<rdf:Description rdf:about="" xmlns:p="http://www.aiim.org/pdfa/ns/id/" p:part="3"/></rdf:RDF>')
    with pytest.raises(tarn.ProfileError) as caught:
        tarn.validate_pdf_bytes(minimal_pdf(packet=packet))
    # The packet breaks the RDF rules before anything is read from it.
    assert str(caught.value).startswith(INVALID + "XMP metadata could not be parsed: XMP property {")


def test_missing_metadata_is_a_missing_declaration():
    with pytest.raises(tarn.ProfileError) as caught:
        tarn.validate_pdf_bytes(minimal_pdf(declares=None))
    assert "profile" in str(caught.value).lower()


def failed_rules(data, profile):
    return [f.rule_id for f in tarn.validate_pdf_bytes(data, profile=profile).failures]


@pytest.mark.parametrize(
    "packet, profile, rules",
    [
        (xmp_packet(declaration("2b"), b' bytes="10"'), "2b", ["PDFA2B-XMP-PACKET-BYTES-001"]),
        (xmp_packet(declaration("2b"), b" encoding='UTF-8'"), "2b", ["PDFA2B-XMP-PACKET-ENCODING-001"]),
        (xmp_packet(declaration("1b")), "2b", ["PDFA2B-ID-PART-001"]),
        (xmp_packet(declaration("1a")), "2b", ["PDFA2B-ID-CONFORMANCE-001", "PDFA2B-ID-PART-001"]),
        (xmp_packet(declaration("1a")), "1b", []),
        (xmp_packet(declaration("2b").replace(b"pdfaid:part", b"pdfa:part").replace(
            b"<pdfa:part>", b'<pdfa:part xmlns:pdfa="http://www.aiim.org/pdfa/ns/id/">')), "2b",
         ["PDFA2B-ID-PART-PREFIX-001"]),
        (xmp_packet(TITLE), "2b", ["PDFA2B-ID-SCHEMA-001"]),
        # Without an RDF root the record is empty, including the UTF-8 flag.
        (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"/>', "2b", ["PDFA2B-ID-SCHEMA-001", "PDFA2B-XMP-ENCODING-001"]),
        (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"/>', "1b", ["PDFA1B-ID-SCHEMA-001"]),
        (xmp_packet(declaration("2b") + b"<xmp:Foo>1</xmp:Foo>"), "2b",
         ["PDFA2B-XMP-PREDEFINED-PROPERTY-001", "PDFA2B-XMP-PREDEFINED-VALUE-TYPE-001",
          "PDFA2B-XMP-PROPERTY-DEFINITION-001"]),
        (xmp_packet(declaration("ua1")), "ua1", []),
        (xmp_packet(b"<pdfuaid:part>1</pdfuaid:part>"), "ua1", ["PDFUA1-METADATA-TITLE-001"]),
        (xmp_packet(b"<pdfuaid:part>2</pdfuaid:part>" + TITLE), "ua1", ["PDFUA1-ID-PART-001"]),
        (xmp_packet(b'<pdfuaid:part>1</pdfuaid:part><dc:title><rdf:Alt><rdf:li xml:lang="de">D</rdf:li>'
                    b'<rdf:li xml:lang="en">E</rdf:li></rdf:Alt></dc:title>'), "ua1",
         ["PDFUA1-METADATA-LANGUAGE-001"]),
    ],
)
def test_metadata_rules(packet, profile, rules):
    data = minimal_pdf(packet=packet, tagged=profile in ("1a", "2a", "3a", "ua1"))
    assert sorted(failed_rules(data, profile)) == sorted(rules)
    # Both modes give the same answer.
    assert tarn.is_pdf_compliant_bytes(data, profile=profile) is (not rules)


def test_encoding_rule_only_under_parts_2_and_3():
    utf16 = b"\xff\xfe" + xmp_packet(declaration("2b")).decode("latin-1").encode("utf-16-le")
    data = minimal_pdf(packet=utf16)
    assert failed_rules(data, "2b") == ["PDFA2B-XMP-ENCODING-001"]
    # The same packet declares 2b, so under 1b the identification fails, but
    # the encoding is no PDF/A-1 rule.
    assert "PDFA1B-XMP-ENCODING-001" not in failed_rules(data, "1b")


def test_unparseable_packet_is_reported_once():
    data = minimal_pdf(packet=b"<x:xmpmeta>")
    rules = failed_rules(data, "2b")
    assert rules == ["PDFA2B-ID-SCHEMA-001", "PDFA2B-XMP-001"]
    message = next(f.message for f in tarn.validate_pdf_bytes(data, profile="2b").failures
                   if f.rule_id == "PDFA2B-XMP-001")
    assert message.startswith("XMP metadata cannot be parsed: ")
    with pytest.raises(tarn.ProfileError) as caught:
        tarn.validate_pdf_bytes(data)
    assert str(caught.value).startswith(INVALID + "XMP metadata could not be parsed: ")


def test_info_entries_agree_with_xmp_under_pdfa1_only():
    properties = declaration("1b").replace(b">Fixture<", b">Report <")
    data = minimal_pdf(packet=xmp_packet(properties)).replace(
        b"/Root 1 0 R", b"/Root 1 0 R /Info << /Title (Report) >>")
    report = tarn.validate_pdf_bytes(data, profile="1b")
    assert [(f.rule_id, f.message) for f in report.failures] == [
        ("PDFA1B-INFO-TITLE-001", """Info Title "Report" is not equivalent to dc:title['x-default'] ["Report "]""")]
    assert failed_rules(minimal_pdf(packet=xmp_packet(declaration("2b").replace(b">Fixture<", b">Report <"))).replace(
        b"/Root 1 0 R", b"/Root 1 0 R /Info << /Title (Report) >>"), "2b") == []


BOMBS = {
    "entity expansion": b'<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
                        + b"".join(b'<!ENTITY lol%d "%s">' % (i, b"&lol%d;" % (i - 1) * 10 if i > 1 else b"&lol;" * 10)
                                   for i in range(1, 10))
                        + b']><lolz>&lol9;</lolz>',
    "deep nesting": b"<a>" * 100000 + b"</a>" * 100000,
    "many attributes": b"<a " + b" ".join(b'x%d="1"' % i for i in range(200000)) + b"/>",
    "many elements": b"<a>" + b"<b/>" * 300000 + b"</a>",
}


@pytest.mark.parametrize("name", list(BOMBS))
def test_xml_bombs_are_refused(name):
    data = minimal_pdf(packet=BOMBS[name])
    started = time.perf_counter()
    report = tarn.validate_pdf_bytes(data, profile="2b")
    assert "PDFA2B-XMP-001" in [f.rule_id for f in report.failures]
    with pytest.raises(tarn.ProfileError):
        tarn.validate_pdf_bytes(data)
    # Not a timing test: a refusal that expanded the bomb would not finish
    # at all; this only keeps a regression from hiding in a slow pass.
    assert time.perf_counter() - started < 60
