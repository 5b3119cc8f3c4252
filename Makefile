BUILD ?= build
# No debug information: with it every test program carries a copy of the layers' (near 30 GB in
# all), more than a CI machine may have free. Function names stay for backtraces.
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
DEMO_HOME ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/nabru-demo
# Workspace sizes (articles) the scale benchmark measures.
SIZES ?= 2000 20000 100000
# How long `make fuzz` runs the request fuzzer.
FUZZ_SECONDS ?= 60
FUZZ_DIR = $(abspath $(BUILD))/fuzz

.PHONY: deps configure build demo test fuzz bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	@bash scripts/demo.sh "$(BUILD)" "$(DEMO_HOME)"

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --no-tests=error --output-on-failure -j $(JOBS)

# The request fuzzer, built with the sanitized service (build/sanitized/, clang), for FUZZ_SECONDS.
# It starts from the committed corpus and keeps what it learns in build/fuzz/corpus; an input that
# crashes the service, trips a sanitizer or gets an answer 500 is kept in build/fuzz/findings.
# No leak check after each input: the service keeps what it reads for later requests, so the check
# would run after nearly every input and take most of the time; the sanitized tests check for
# leaks when each service ends.
fuzz: configure
	@cmake --build $(BUILD) -j $(JOBS) --target sanitized_service
	@mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/findings
	$(BUILD)/sanitized/request_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=60 -rss_limit_mb=4096 -detect_leaks=0 \
	  -max_len=8192 -print_final_stats=1 -dict=fuzz/request.dict -artifact_prefix=$(FUZZ_DIR)/findings/ \
	  $(FUZZ_DIR)/corpus fuzz/corpus

BENCHES := catalogue_benchmark customer_benchmark order_benchmark scale_benchmark share_benchmark customer_directory_benchmark sticker_benchmark slip_benchmark quarn_pack_benchmark report_benchmark gallery_benchmark pull_dialog_benchmark sale_book_benchmark activity_log_benchmark contact_import_benchmark tally_sync_benchmark tally_import_benchmark tally_sync_bar_benchmark workspace_transfer_benchmark workspace_dialogs_benchmark

bench: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DNABRU_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(BENCHES)
	@for b in $(BENCHES); do \
	  if [ $$b = scale_benchmark ]; then args="$(SIZES)"; else args=; fi; \
	  echo "== $$b"; QT_QPA_PLATFORM=offscreen $(BUILD)/bench/$$b $$args || exit 1; \
	done

clean:
	rm -rf $(BUILD)
