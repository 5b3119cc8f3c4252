BUILD ?= build
JOBS ?= $(shell nproc)
DEMO_HOME ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/nabru-demo
# Workspace sizes (articles) the scale benchmark measures.
SIZES ?= 2000 20000 100000

.PHONY: deps configure build demo test bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	NABRU_DATA_HOME="$(DEMO_HOME)" $(BUILD)/dist/nabru_sales --demo

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --no-tests=error --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNABRU_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target catalogue_benchmark customer_benchmark order_benchmark scale_benchmark share_benchmark customer_directory_benchmark
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/catalogue_benchmark
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/customer_benchmark
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/order_benchmark
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/scale_benchmark $(SIZES)
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/share_benchmark
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/customer_directory_benchmark

clean:
	rm -rf $(BUILD)
