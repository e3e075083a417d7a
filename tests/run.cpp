/*
 * Runs the program under test as a child process with its three standard streams on pipes, and
 * reads back the files it leaves. The parent feeds the input and collects both outputs in one poll
 * loop, then joins the helper thread and reaps the child, in that order. The PNG readers turn a
 * saved picture into colour indices and its text chunks into a map.
 */
#include "run.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// --- running juliaplot -----------------------------------------------------

std::string juliaplotprogram() {
  // A variable that is set but empty counts as unset.
  const char* program = std::getenv("JULIAPLOT_TEST_PROGRAM");
  return program && *program ? program : JULIAPLOT_BINARY;
}

// Replaces the calling process, so it belongs in a forked child. The environment is built from
// nothing: of the tests' own variables only the sanitizer options pass through, and env overrides
// those.
void execjuliaplot(const std::map<std::string, std::string>& env,
                   const std::vector<std::string>& args, const std::string& program) {
  std::vector<std::string> vars = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* v = std::getenv(name); v && !env.count(name))
      vars.push_back(std::string(name) + "=" + v);
  for (auto& [k, v] : env) vars.push_back(k + "=" + v);
  // Taken only once vars is complete: a later push_back could move the strings and leave these
  // pointers dangling.
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = program.empty() ? juliaplotprogram() : program;
  std::vector<char*> argv = {path.data()};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execve(path.c_str(), argv.data(), envp.data());
  // Reached only when execve fails. _exit skips the exit handlers and the stdio buffers copied
  // from the parent.
  _exit(127);
}

runresult runjuliaplot(const std::string& input, const std::map<std::string, std::string>& env,
                       output mode) {
  return runjuliaplot(input, env, runsetup{mode, {}, {}, {}, {}});
}

runresult runjuliaplot(const std::string& input, const std::map<std::string, std::string>& env,
                       const runsetup& setup) {
  output mode = setup.out;
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    // A session of its own has no controlling terminal, so the program cannot reach the one the
    // tests run on.
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child's copy of in[1] must go too, or its standard input would never reach its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (mode == output::closed) close(1);
    // Set explicitly because an ignored signal stays ignored across fork and exec, and the parent
    // ignores SIGPIPE from its first run on.
    signal(SIGPIPE, mode == output::brokenpipeignored ? SIG_IGN : SIG_DFL);
    if (setup.child) setup.child();
    execjuliaplot(env, setup.args, setup.program);
  }
  std::thread during;
  if (setup.during) during = std::thread(setup.during, pid);
  // While the parent held the write ends of out and err, reading them would never report the end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (mode == output::brokenpipe || mode == output::brokenpipeignored) {
    close(out[0]);  // nobody reads what the program writes
    out[0] = -1;
  }
  // the program may end before it has read all of its input
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  runresult r;
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  // Counts the outputs not yet at their end. The input is not counted, so unread input cannot keep
  // the loop going.
  int open = out[0] < 0 ? 1 : 2;
  if (input.empty()) {
    close(in[1]);
    fds[2].fd = -1;
  }
  // Both outputs are drained together: reading one to its end first could leave the program
  // blocked on the other's full pipe.
  while (open > 0) {
    poll(fds, 3, 1000);
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, a hangup included, since that is how the end of an output shows
      // up.
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents) {
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A short write continues from written at the next turn; a failed one means that nobody
      // reads any more.
      if (n <= 0 || written == input.size()) {
        close(in[1]);
        fds[2].fd = -1;
      }
    }
  }
  if (fds[2].fd >= 0) close(in[1]);
  // joined before the wait, so that the process id stays this run's
  if (during.joinable()) during.join();
  int status;
  waitpid(pid, &status, 0);
  // A death by signal is told as a shell does: SIGTERM, 15, gives 143.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// --- reading a picture back ------------------------------------------------

picture readpng(const std::string& path) {
  // ok is set last, so the early returns leave it at its default.
  picture p;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
  // One byte per pixel, an index into at most 256 colours of three bytes each.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<uint8_t> colormap(256 * 3);
  p.index.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.index.data(), 0, colormap.data())) return p;
  // the colormap read back is the file's palette: map it to VGA indices
  // by colour (0 black, 1 blue)
  std::vector<uint8_t> toindex(image.colormap_entries, 255);
  // A colour that is neither black nor this blue keeps 255, so it cannot pass for a drawn or an
  // empty pixel.
  for (unsigned i = 0; i < image.colormap_entries; ++i) {
    uint8_t r = colormap[3 * i], g = colormap[3 * i + 1], b = colormap[3 * i + 2];
    if (r == 0 && g == 0 && b == 0) toindex[i] = 0;
    if (r == 0 && g == 0 && b == 0xAA) toindex[i] = 1;
  }
  for (auto& v : p.index) v = toindex[v];
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.ok = true;
  return p;
}

namespace {

// libpng leaves by longjmp on a broken file: nothing here has a destructor.
bool readchunks(FILE* f, png_textp* text, int* count, png_structp png, png_infop info) {
  // An error inside the calls below comes back here, which works only while this function is still
  // running.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return png_get_text(png, info, text, count) >= 0;
}

}  // namespace

// Gives an empty map when the file cannot be opened or read as PNG; of two chunks with the same
// key the later wins.
std::map<std::string, std::string> readtext(const std::string& path) {
  std::map<std::string, std::string> chunks;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return chunks;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_textp text = nullptr;
  int count = 0;
  if (readchunks(f, &text, &count, png, info))
    for (int i = 0; i < count; ++i)
      chunks[text[i].key] = std::string(text[i].text, text[i].text_length);
  // Frees the texts as well, which is why they were copied into strings first.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return chunks;
}

// --- files -----------------------------------------------------------------

std::string readbytes(const std::string& path) {
  // A file that cannot be opened gives an empty string, as an empty file does.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The process id keeps test programs running side by side apart. The same name gives the same path
// again, and whatever file was there is removed.
std::string temppath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/juliaplot-test-" +
                     std::to_string(getpid()) + "-" + name;
  unlink(path.c_str());
  return path;
}
