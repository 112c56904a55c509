# Tamarind: the two commands of the Quick start are `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build

.PHONY: deps build run test test-sanitize test-network bench fuzz clean install install-built uninstall

deps:
	@bash scripts/deps.sh

# The configure runs once the packages are in (also under -j), and is done when its stamp is there: a
# configure that failed or was cut off leaves no stamp, and a failed one no cache either (so compilers and
# packages are looked for afresh), and the next make configures again.
$(BUILD)/.configured: | deps
	@rm -f $@
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo || { rm -f $(BUILD)/CMakeCache.txt; exit 1; }
	@touch $@

build: deps $(BUILD)/.configured
	cmake --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p data
	./$(BUILD)/tamarind --data ./data

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests on a GlusterFS share served on this machine, stations split across two mounts of it.
test-network: build
	bash scripts/network_share.sh

# `make install` builds, then puts the program and its manual page under $(DESTDIR)$(PREFIX): bin/tamarind and
# share/man/man1/tamarind.1, so that `tamarind` is a command and `man tamarind` shows the page.
# `make install-built` installs what $(BUILD) holds as it is, without building.
PREFIX ?= /usr/local
BINDIR ?= $(PREFIX)/bin
MANDIR ?= $(PREFIX)/share/man
install: build
	@$(MAKE) --no-print-directory install-built

install-built:
	@test -x $(BUILD)/tamarind || { echo "$(BUILD)/tamarind is not built: make build first" >&2; exit 1; }
	install -d $(DESTDIR)$(BINDIR) $(DESTDIR)$(MANDIR)/man1
	install -m 755 $(BUILD)/tamarind $(DESTDIR)$(BINDIR)/tamarind
	install -m 644 man/tamarind.1 $(DESTDIR)$(MANDIR)/man1/tamarind.1
	@if [ -z "$(DESTDIR)" ] && command -v mandb >/dev/null 2>&1; then mandb -q $(MANDIR) 2>/dev/null || true; fi

uninstall:
	rm -f $(DESTDIR)$(BINDIR)/tamarind $(DESTDIR)$(MANDIR)/man1/tamarind.1

# The whole suite under ASan and UBSan, with a short run of the crash trials, the write-failure trials and the fuzzer.
test-sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAMARIND_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=0 TAMARIND_CRASH_TRIALS=100 TAMARIND_WRITE_TRIALS=short ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30 FUZZ_JOBS=1

# The fuzzer of the store's readers (clang, libFuzzer, ASan, UBSan) for FUZZ_SECONDS on FUZZ_JOBS processes,
# from seeds the program makes; the corpus it finds is kept in build-fuzz/corpus, a failing input in build-fuzz/.
# Then those of the import's CSV reader and of the settings file for FUZZ_TEXT_SECONDS each, from fuzz/seeds
# (corpus in build-fuzz/corpus-csv and corpus-settings, a failing input build-fuzz/csv-* or settings-*).
# Last the printer-stream parser's for FUZZ_TEXT_SECONDS, through scripts/fuzz_printstream.sh (its stress
# streams first; corpus and a failing input in build-fuzz/printstream). All four are built by fuzz/CMakeLists.txt.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_TEXT_SECONDS ?= 10
FUZZ_DIR := $(CURDIR)/build-fuzz
fuzz: deps
	cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)
	rm -rf $(FUZZ_DIR)/seeds && mkdir -p $(FUZZ_DIR)/corpus
	TAMARIND_FUZZ_SEEDS=$(FUZZ_DIR)/seeds $(FUZZ_DIR)/fuzz_store
	cd $(FUZZ_DIR) && $(FUZZ_DIR)/fuzz_store $(FUZZ_DIR)/corpus $(FUZZ_DIR)/seeds -max_len=65536 \
	  -max_total_time=$(FUZZ_SECONDS) -fork=$(FUZZ_JOBS) -artifact_prefix=$(FUZZ_DIR)/ -print_final_stats=1
	for t in csv settings; do mkdir -p $(FUZZ_DIR)/corpus-$$t && cd $(FUZZ_DIR) && \
	  $(FUZZ_DIR)/fuzz_$$t $(FUZZ_DIR)/corpus-$$t $(CURDIR)/fuzz/seeds/$$t -max_len=8192 -rss_limit_mb=1024 \
	  -max_total_time=$(FUZZ_TEXT_SECONDS) -artifact_prefix=$(FUZZ_DIR)/$$t- -print_final_stats=1 || exit 1; done
	FUZZ_BUILD=$(FUZZ_DIR) JOBS=$(JOBS) bash scripts/fuzz_printstream.sh $(FUZZ_TEXT_SECONDS) $(FUZZ_DIR)/printstream

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAMARIND_BENCH=ON -DTAMARIND_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	@bash scripts/network_share.sh --bench

clean:
	rm -rf $(BUILD) build-asan build-bench build-fuzz
