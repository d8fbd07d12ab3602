"""tarn: a conformance validator for PDF/A and PDF/UA documents."""
