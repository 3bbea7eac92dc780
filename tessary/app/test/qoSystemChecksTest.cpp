#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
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

// A child that lives until it is ended, run as that user (the caller's
// when uid is -1); it has its user once this answers.
pid_t start_waiting_child(int64_t uid)
{
	int ready[2];
	if (pipe(ready) != 0)
		return -1;
	const pid_t pid = fork();
	if (pid == 0) {
		close(ready[0]);
		if (uid >= 0 && setuid(uid_t(uid)) != 0)
			_exit(1);
		const char byte = 1;
		if (write(ready[1], &byte, 1) != 1)
			_exit(1);
		pause();
		_exit(0);
	}
	close(ready[1]);
	char byte = 0;
	const bool started = pid > 0 && read(ready[0], &byte, 1) == 1;
	close(ready[0]);
	return started ? pid : -1;
}

void end_child(pid_t pid)
{
	kill(pid, SIGKILL);
	int status = 0;
	waitpid(pid, &status, 0);
}

std::string lock_text(const eTestFolder& folder)
{
	std::string text;
	std::ifstream(folder / "vantrel.lock") >> text;
	return text;
}

// Only a live process of another user in the lock file means another user
// runs the application; otherwise the lock names this process.
TEST(SystemChecks, AnotherUserHoldsTheLockOnlyWithALiveProcess)
{
	eTestFolder folder;
	const std::string ours = std::to_string(getpid());
	EXPECT_FALSE(other_user_is_using_application(nullptr));
	EXPECT_FALSE(other_user_is_using_application(folder.Path().c_str())) << "no lock yet";
	EXPECT_EQ(lock_text(folder), ours);

	const pid_t sameUser = start_waiting_child(-1);
	ASSERT_GT(sameUser, 0);
	folder.Write("vantrel.lock", std::to_string(sameUser));
	EXPECT_FALSE(other_user_is_using_application(folder.Path().c_str())) << "our own user";
	end_child(sameUser);

	folder.Write("vantrel.lock", std::to_string(sameUser));
	EXPECT_FALSE(other_user_is_using_application(folder.Path().c_str())) << "a process that ended";
	folder.Write("vantrel.lock", "not a number");
	EXPECT_FALSE(other_user_is_using_application(folder.Path().c_str()));
	EXPECT_EQ(lock_text(folder), ours);

	ASSERT_EQ(getuid(), 0u) << "making another user's process needs root";
	const pid_t stranger = start_waiting_child(65534);
	ASSERT_GT(stranger, 0);
	folder.Write("vantrel.lock", std::to_string(stranger));
	EXPECT_TRUE(other_user_is_using_application(folder.Path().c_str()));
	EXPECT_EQ(lock_text(folder), std::to_string(stranger)) << "the other user's lock stays";
	end_child(stranger);
}

}  // namespace
