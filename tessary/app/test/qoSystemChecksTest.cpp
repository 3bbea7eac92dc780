#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "eTestFolder.h"
#include "qoApp.h"

namespace {

// The 3D check's results as the start-up message keys.
TEST(SystemChecks, ThreeDResultsNameTheirMessages)
{
	const struct {
		int32_t result;
		const char* key;
	} kResults[] = {{0, nullptr}, {-50, "startup_nooglfeat"}, {-53, "startup_nooglfeat"},
		{-54, "startup_nooglfeat"}, {-51, "startup_no_qe"}, {-55, "startup_no_videocard_qe"}, {-99, nullptr}};
	for (const auto& row : kResults) {
		const char* key = system_check_message_key(row.result);
		if (row.key == nullptr) {
			EXPECT_EQ(key, nullptr) << row.result;
		} else {
			EXPECT_STREQ(key, row.key) << row.result;
		}
	}
}

constexpr uid_t kOtherUser = 54321;

// Writes a line to a file of /proc; false when it cannot.
bool write_proc(pid_t pid, const char* leaf, const std::string& text)
{
	std::ofstream out("/proc/" + std::to_string(pid) + "/" + leaf);
	out << text;
	out.flush();
	return bool(out);
}

// Another user's studio: a child in a user namespace of its own whose one
// user is kOtherUser outside too, holding its lock in the folder until it
// is ended. Its id once the lock is held, else -1.
pid_t start_other_users_studio(const std::string& folder)
{
	int toParent[2];
	int toChild[2];
	if (pipe(toParent) != 0 || pipe(toChild) != 0)
		return -1;
	const pid_t pid = fork();
	if (pid == 0) {
		char byte = 0;
		if (unshare(CLONE_NEWUSER) != 0 || write(toParent[1], "u", 1) != 1 || read(toChild[0], &byte, 1) != 1
			|| setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 || setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
			_exit(1);
		const std::string path = folder + "/vantrel-" + std::to_string(kOtherUser) + ".lock";
		const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW, 0644);
		if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(toParent[1], "l", 1) != 1)
			_exit(1);
		pause();
		_exit(0);
	}
	close(toParent[1]);
	close(toChild[0]);
	char byte = 0;
	const std::string map = std::to_string(kOtherUser) + " " + std::to_string(kOtherUser) + " 1";
	const bool mapped = pid > 0 && read(toParent[0], &byte, 1) == 1 && write_proc(pid, "uid_map", map)
		&& write_proc(pid, "setgroups", "deny") && write_proc(pid, "gid_map", map);
	const bool locked = mapped && write(toChild[1], "m", 1) == 1 && read(toParent[0], &byte, 1) == 1 && byte == 'l';
	close(toParent[0]);
	close(toChild[1]);
	if (pid > 0 && !locked) {
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
	}
	return locked ? pid : -1;
}

void end_child(pid_t pid)
{
	kill(pid, SIGKILL);
	int status = 0;
	waitpid(pid, &status, 0);
}

// Each user's lock is a file of that user in a folder all users see. A
// lock of another user, held, is told; one left by a studio that ended is
// not; neither keeps this process from taking its own user's lock.
TEST(SystemChecks, AnotherUsersHeldLockIsToldAndStopsNobody)
{
	eTestFolder folder;
	namespace fs = std::filesystem;
	fs::permissions(fs::path(folder.Path()).parent_path(), fs::perms(0755));
	fs::permissions(folder.Path(), fs::perms(01777));
	const std::string ours = folder.Path() + "/vantrel-" + std::to_string(getuid()) + ".lock";
	int lock = -1;
	EXPECT_FALSE(other_user_is_using_application(nullptr, &lock));
	EXPECT_EQ(lock, -1);
	EXPECT_FALSE(other_user_is_using_application(folder.Path().c_str(), &lock)) << "no lock yet";
	ASSERT_GE(lock, 0) << "this user's lock is taken";
	close(lock);

#if defined(__SANITIZE_THREAD__)
	// The thread checker starts a thread of its own in a forked child, and
	// a process of several threads cannot enter a user namespace.
	GTEST_SKIP() << "another user's studio needs a child of one thread";
#endif
	ASSERT_EQ(getuid(), 0u) << "mapping another user into a user namespace needs root";
	const pid_t other = start_other_users_studio(folder.Path());
	ASSERT_GT(other, 0) << "no studio of another user";
	struct stat info = {};
	ASSERT_EQ(stat((folder.Path() + "/vantrel-" + std::to_string(kOtherUser) + ".lock").c_str(), &info), 0);
	EXPECT_EQ(info.st_uid, kOtherUser) << "the file system names the other user";
	EXPECT_TRUE(other_user_is_using_application(folder.Path().c_str(), &lock));
	EXPECT_GE(lock, 0) << "another user's studio keeps nobody from starting";
	int second = -1;
	EXPECT_TRUE(other_user_is_using_application(folder.Path().c_str(), &second));
	EXPECT_EQ(second, -1) << "our own lock is held already";
	close(lock);
	end_child(other);
	EXPECT_FALSE(other_user_is_using_application(folder.Path().c_str(), &lock)) << "a studio that ended";
	EXPECT_GE(lock, 0);
	close(lock);
	EXPECT_TRUE(fs::exists(ours));
}

}  // namespace
