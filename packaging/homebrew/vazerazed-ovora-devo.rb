# Homebrew formula: builds the program from the source tarball with CMake, and installs it with
# its manual. The package step writes it out beside the tarball with the tarball's checksum in
# place of SOURCE_SHA256; the hosted CI builds and tests that copy on macOS.
class VazerazedOvoraDevo < Formula
  desc "Bearer token helper with a strictly checked credential file"
  homepage "https://vazerazed-ovora-devo.invalid/"
  url "https://vazerazed-ovora-devo.invalid/releases/vazerazed-ovora-devo-0.1.0-source.tar.gz"
  sha256 "SOURCE_SHA256"
  license "MIT"

  depends_on "cmake" => :build

  def install
    system "cmake", "-S", ".", "-B", "build", *std_cmake_args
    system "cmake", "--build", "build"
    system "cmake", "--install", "build"
  end

  test do
    ENV["QUILLFERN_VEDOV_CREDENTIAL_FILE"] = (doc/"credentials.env").to_s
    assert_equal "sk-example-0123456789abcdef\n", shell_output("#{bin}/vazerazed-ovora-devo token")
    ENV["QUILLFERN_VEDOV_CREDENTIAL_FILE"] = ""
    assert_equal "vazerazed-ovora-devo: credential path is invalid\n",
                 shell_output("#{bin}/vazerazed-ovora-devo token 2>&1", 1)
  end
end
