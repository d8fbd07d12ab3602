# Developer entry points. The README's two commands are the way in on a new
# machine; these are the pieces they call.

BUILD ?= build
VENV ?= .venv
JOBS ?= 2
FUZZ_SECONDS ?= 600
FUZZER ?= load_fuzzer
DICT ?= fuzz/pdf.dict
CORPUS ?= ../shared/corpora/robustness

.PHONY: bootstrap build python sample test test-asan fuzz-build fuzz-seeds fuzz bench bench-validate bench-scaling bench-instructions bench-fonts bench-structure bench-threads hot-functions clean

bootstrap:
	bash scripts/bootstrap

# One CMake build directory serves the C++ tests, the benchmarks and the
# Python extension: pip builds into it without isolation, so the core is
# compiled once and every rebuild is incremental.
PIP_BUILD = --no-build-isolation -Cbuild-dir=$(BUILD) -Ccmake.build-type=RelWithDebInfo \
  -Ccmake.define.TARN_BUILD_TESTS=ON -Ccmake.define.TARN_BUILD_BENCH=ON
# What the installed package is built from: the install reruns only when
# one of these changed.
PACKAGE_SOURCES = CMakeLists.txt pyproject.toml $(shell find src python -type f -not -name '*.pyc' 2>/dev/null)

# Everything CMake builds (core, extension, C++ tests, benchmarks), in the
# shared build directory.
build: python
	cmake --build $(BUILD) -j $(JOBS)

# The Python package with its extension, installed into a virtual
# environment together with the build and test tools.
python: bootstrap $(VENV)/.installed

$(VENV)/bin/python:
	python3 -m venv $(VENV)
	$(VENV)/bin/pip install -q --upgrade pip

# The build tools themselves, so that pip can build without isolation.
$(VENV)/.tools: pyproject.toml | $(VENV)/bin/python
	$(VENV)/bin/pip install -q 'scikit-build-core>=0.10' 'pybind11>=3' 'pytest>=8'
	touch $@

$(VENV)/.installed: $(PACKAGE_SOURCES) $(VENV)/.tools
	@echo "Building the validator in $(BUILD)/ and installing it into $(VENV)/" \
	  "(a first build compiles the C++ core, its tests and the extension: about 4 minutes on 2 cores)"
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) $(VENV)/bin/pip install -q $(PIP_BUILD) '.[test]'
	touch $@

# The main job: validate the bundled samples (one meant to comply, one with
# defects) and print their reports. Exit 1
# (failures found) is a result; only an error (exit 2) fails the target.
sample: python
	$(VENV)/bin/tarn --profile 2b samples/hello.pdf samples/defects.pdf || [ $$? -eq 1 ]

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(VENV)/bin/python -m pytest -q

# C++ and Python tests under AddressSanitizer and UndefinedBehaviorSanitizer.
# The interpreter is not instrumented, so the sanitizer runtimes are preloaded
# for the extension; leak checking is off because CPython keeps its arenas.
test-asan: bootstrap
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON -DTARN_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)
	python3 -m venv .venv-asan
	.venv-asan/bin/pip install -q --upgrade pip
	.venv-asan/bin/pip install -q '.[test]' -Ccmake.define.TARN_SANITIZE=ON -Cbuild-dir=build-py-asan \
	  -Ccmake.build-type=Debug
	LD_PRELOAD="$$(gcc -print-file-name=libasan.so) $$(gcc -print-file-name=libubsan.so)" \
	  ASAN_OPTIONS=detect_leaks=0 .venv-asan/bin/python -m pytest -q

# libFuzzer build with clang, ASan and UBSan.
fuzz-build:
	bash scripts/bootstrap --fuzz
	CC=clang-19 CXX=clang++-19 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTARN_BUILD_TESTS=OFF -DTARN_BUILD_BENCH=OFF -DTARN_BUILD_FUZZERS=ON -DTARN_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link"
	cmake --build build-fuzz -j $(JOBS)

# Seeds: every fixture the C++ document tests load.
fuzz-seeds: build
	mkdir -p fuzz/seeds
	TARN_DUMP_FIXTURES=$(CURDIR)/fuzz/seeds $(BUILD)/tests/cpp/pdf_tests --gtest_filter='Document*' >/dev/null

# Runs FUZZER (load_fuzzer, raw_scanner_fuzzer, content_fuzzer, der_fuzzer,
# xml_safety_fuzzer, xmp_fuzzer, validator_fuzzer, cmap_fuzzer,
# tounicode_fuzzer, type1_fuzzer, font_program_fuzzer, font_embedding_fuzzer,
# structure_fuzzer, jpeg2000_fuzzer, color_fuzzer, xfa_fuzzer or
# interactive_fuzzer) for FUZZ_SECONDS over the seeds (and the shared
# robustness corpus when present); new crash inputs land in fuzz/artifacts/.
# The XML targets take DICT=fuzz/xml.dict, the CMap ones DICT=fuzz/cmap.dict.
fuzz: fuzz-build
	mkdir -p fuzz/corpus-run/$(FUZZER) fuzz/artifacts
	build-fuzz/fuzz/$(FUZZER) -max_total_time=$(FUZZ_SECONDS) -max_len=262144 -rss_limit_mb=4096 \
	  -timeout=20 -dict=$(DICT) -artifact_prefix=fuzz/artifacts/ -print_final_stats=1 \
	  fuzz/corpus-run/$(FUZZER) fuzz/seeds $(wildcard $(CORPUS)/qpdf)

bench: build
	python3 bench/compare_qpdf.py --pdfload $(BUILD)/bench/pdfload $(CORPUS)

# The validator (in-process) next to qpdf --check on the same files.
bench-validate: python
	$(VENV)/bin/python bench/validate_vs_qpdf.py $(CORPUS)

# Validation time and peak memory against pdfload on generated documents of
# 10 to 10,000 pages (reportlab makes them; they are kept in build/scaling).
bench-scaling: build
	$(VENV)/bin/pip install -q reportlab
	$(VENV)/bin/python bench/scaling.py --pdfload $(BUILD)/bench/pdfload --dir $(BUILD)/scaling

# Instruction counts under callgrind of one validation and one pdfload of the
# 1,000-page document, by stage: steady where wall times on a busy machine
# are not. Needs valgrind.
bench-instructions: build
	$(VENV)/bin/pip install -q reportlab
	$(VENV)/bin/python bench/instructions.py --pdfload $(BUILD)/bench/pdfload --dir $(BUILD)/scaling

# A 400-page document with embedded TrueType and composite fonts: validation
# time against pdfload on the same file.
bench-fonts: build
	$(VENV)/bin/pip install -q reportlab
	$(VENV)/bin/python bench/fonts.py --pdfload $(BUILD)/bench/pdfload --dir $(BUILD)/scaling

# Tagged documents of 10,000 and 100,000 structure elements with a
# 1,000-row table: PDF/UA-1 validation time against pdfload on each.
bench-structure: build
	$(VENV)/bin/python bench/structure.py --pdfload $(BUILD)/bench/pdfload --dir $(BUILD)/scaling

# Validation over 1, 2 and 16 threads on the same batch.
bench-threads: python
	$(VENV)/bin/python bench/threads.py

# The order the extension's link lays out the functions validations run
# (src/python/hot_functions.txt), from callgrind runs over a generated text
# document and the samples. Rerun after large changes. Needs valgrind.
hot-functions: python
	$(VENV)/bin/pip install -q reportlab
	$(VENV)/bin/python scripts/order_hot_functions.py --dir $(BUILD)/scaling

clean:
	rm -rf build build-asan build-fuzz build-py build-py-asan $(VENV) .venv-asan
