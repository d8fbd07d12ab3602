"""The SafetyLimits class, and limits reaching a run."""

from __future__ import annotations

import pytest

import tarn
from tarn import SafetyLimits

WORD_MAX = 2**64 - 1  # the machine word of the platforms we build for

# Field, default, width maximum, in the order of the keywords and the repr.
FIELDS = [
    ("max_input_size", 268435456, 2**64 - 1),
    ("max_decoded_stream_size", 33554432, WORD_MAX),
    ("max_total_decoded_content_size", 268435456, WORD_MAX),
    ("max_form_invocations", 10000, WORD_MAX),
    ("max_object_count", 1000000, WORD_MAX),
    ("max_reference_depth", 256, WORD_MAX),
    ("max_xref_revisions", 1024, WORD_MAX),
    ("max_table_span", 1024, WORD_MAX),
    ("max_table_grid_rows", 1024, WORD_MAX),
    ("max_table_grid_columns", 1024, WORD_MAX),
    ("max_table_grid_cells", 1000000, WORD_MAX),
    ("max_unicode_cmap_mappings", 1000000, WORD_MAX),
]
NAMES = [name for name, _, _ in FIELDS]


@pytest.mark.parametrize("name, default, _", FIELDS)
def test_defaults_and_class_constants(name, default, _):
    constant = getattr(SafetyLimits, "DEFAULT_" + name.upper())
    assert type(constant) is int and constant == default
    assert getattr(SafetyLimits(), name) == default
    assert getattr(SafetyLimits(**{name: None}), name) == default
    assert getattr(SafetyLimits(**{name: 0}), name) == 0


@pytest.mark.parametrize("name, _, maximum", FIELDS)
def test_each_keyword_sets_only_its_field(name, _, maximum):
    limits = SafetyLimits(**{name: maximum})
    for other, default, _ in FIELDS:
        assert getattr(limits, other) == (maximum if other == name else default)


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((1,), {}),
        ((None,), {}),
        ((), {"max_input": 1}),
        ((), {"max_input_size": 1, "unknown": None}),
    ],
)
def test_constructor_refuses_positional_and_unknown_arguments(args, kwargs):
    with pytest.raises(TypeError):
        SafetyLimits(*args, **kwargs)


@pytest.mark.parametrize("name, _, maximum", FIELDS)
@pytest.mark.parametrize(
    "make_value, error",
    [
        (lambda maximum: -1, OverflowError),
        (lambda maximum: maximum + 1, OverflowError),
        (lambda maximum: 1.5, TypeError),
        (lambda maximum: "10", TypeError),
    ],
    ids=["negative", "too large", "float", "str"],
)
def test_out_of_range_and_non_integers_are_refused(name, _, maximum, make_value, error):
    value = make_value(maximum)
    with pytest.raises(error) as caught:
        SafetyLimits(**{name: value})
    assert name in str(caught.value)
    limits = SafetyLimits()
    with pytest.raises(error) as caught:
        setattr(limits, name, value)
    assert name in str(caught.value)
    assert getattr(limits, name) == getattr(SafetyLimits(), name)


@pytest.mark.parametrize("name", NAMES)
def test_attributes_are_writable_but_not_deletable(name):
    limits = SafetyLimits()
    setattr(limits, name, 7)
    assert getattr(limits, name) == 7
    setattr(limits, name, True)  # bool is an int
    assert getattr(limits, name) == 1
    with pytest.raises(TypeError):
        delattr(limits, name)


def test_unlimited_holds_the_largest_value_of_each_width():
    limits = SafetyLimits.unlimited()
    assert limits is not SafetyLimits.unlimited()
    for name, _, maximum in FIELDS:
        assert getattr(limits, name) == maximum


def test_repr_lists_every_field_in_order():
    assert repr(SafetyLimits()).startswith(
        "SafetyLimits(max_input_size=268435456, max_decoded_stream_size=33554432,"
    )
    values = {name: index * 1000 + 1 for index, name in enumerate(NAMES)}
    expected = "SafetyLimits(" + ", ".join(f"{k}={v}" for k, v in values.items()) + ")"
    assert repr(SafetyLimits(**values)) == expected


def test_equality_and_hash_are_by_identity():
    a, b = SafetyLimits(), SafetyLimits()
    assert a != b and a == a
    assert len({a, b}) == 2


@pytest.mark.parametrize("limits", [1, {"max_input_size": 1}, "limits"])
@pytest.mark.parametrize(
    "function", [tarn.validate_pdf_bytes, tarn.is_pdf_compliant_bytes], ids=lambda f: f.__name__
)
def test_limits_must_be_safety_limits_or_none(clean_pdf, function, limits):
    with pytest.raises(TypeError) as caught:
        function(clean_pdf, profile="2b", limits=limits)
    assert "limits" in str(caught.value)


@pytest.mark.parametrize("source", ["file", "bytes"])
@pytest.mark.parametrize("lazy", [False, True], ids=["exhaustive", "lazy"])
def test_input_size_limit(clean_pdf, write_pdf, source, lazy):
    size = len(clean_pdf)
    path = write_pdf(clean_pdf)
    if source == "file":
        function = tarn.is_pdf_compliant if lazy else tarn.validate_pdf
        subject = path
    else:
        function = tarn.is_pdf_compliant_bytes if lazy else tarn.validate_pdf_bytes
        subject = clean_pdf

    function(subject, profile="1b", limits=SafetyLimits(max_input_size=size))
    with pytest.raises(tarn.SafetyLimitError) as caught:
        function(subject, profile="1b", limits=SafetyLimits(max_input_size=size - 1))
    assert caught.value.args == (f"input is {size} bytes, exceeding the {size - 1}-byte limit",)


def test_a_limits_object_is_reusable_and_read_at_each_call(clean_pdf):
    limits = SafetyLimits(max_input_size=0)
    with pytest.raises(tarn.SafetyLimitError):
        tarn.validate_pdf_bytes(clean_pdf, profile="2b", limits=limits)
    limits.max_input_size = len(clean_pdf)
    assert tarn.validate_pdf_bytes(clean_pdf, profile="2b", limits=limits).is_compliant


def test_an_oversized_file_is_refused_from_its_length_without_reading(tmp_path):
    # A sparse terabyte: reading it would take minutes and all memory.
    path = tmp_path / "huge.pdf"
    with open(path, "wb") as f:
        f.truncate(2**40)
    with pytest.raises(tarn.SafetyLimitError) as caught:
        tarn.validate_pdf(path, profile="1b")
    assert caught.value.args == ("input is 1099511627776 bytes, exceeding the 268435456-byte limit",)


def test_reading_stops_one_byte_past_the_limit():
    # /dev/zero reports no length and never ends: the read itself must stop.
    with pytest.raises(tarn.SafetyLimitError) as caught:
        tarn.validate_pdf("/dev/zero", profile="1b", limits=SafetyLimits(max_input_size=1000))
    assert caught.value.args == ("input is 1001 bytes, exceeding the 1000-byte limit",)
